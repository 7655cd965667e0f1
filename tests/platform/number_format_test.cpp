// The one style of shown numbers: Brazilian separators, no leading zeros,
// a unit after a space, sizes in the unit their magnitude calls for.
#include "platform/number_format.h"

#include <gtest/gtest.h>

using namespace qln;

TEST(NumberFormat, NumbersAndUnits)
{
    EXPECT_EQ(shown::integer(289371), QStringLiteral("289.371"));
    EXPECT_EQ(shown::integer(7), QStringLiteral("7"));
    EXPECT_EQ(shown::decimal(1234.5, 2), QStringLiteral("1.234,50"));
    EXPECT_EQ(shown::withUnit(13.62, 2, u"Vcc"), QStringLiteral("13,62 Vcc"));
    EXPECT_EQ(shown::withUnit(2.425, 3, u"GHz"), QStringLiteral("2,425 GHz"));
}

TEST(NumberFormat, SizesChooseTheirUnit)
{
    const struct {
        qint64 size;
        const char* text;
    } cases[] = {
        {0, "0 bytes"},        {1, "1 byte"},        {121, "121 bytes"},
        {1023, "1.023 bytes"}, {1024, "1,0 KB"},     {289371, "282,6 KB"},
        {1048576, "1,00 MB"},  {4781506, "4,56 MB"}, {2147483648LL, "2.048,00 MB"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(shown::bytes(c.size), QString::fromLatin1(c.text)) << c.size;
}

TEST(NumberFormat, DeviceQuantitiesLoseTheirLeadingZeros)
{
    const struct {
        const char* text;
        int implied;
        const char* shown;
    } cases[] = {
        {"00080,460", 0, "80,460"},
        {"0012.34", 0, "12,34"},
        {"005899", 3, "5,899"},
        {"000000", 3, "0,000"},
        {"001234567", 0, "1.234.567"},
        {"0,5", 0, "0,5"},
        {"12", 3, "0,012"},
        {"-0007,5", 0, "-7,5"},
        {"", 2, ""},
        {"1A", 0, "1A"},
        {" 0042 ", 0, "42"},
        {"1,2,3", 0, "1,2,3"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(shown::deviceQuantity(QString::fromLatin1(c.text), c.implied), QString::fromLatin1(c.shown))
            << c.text;
}
