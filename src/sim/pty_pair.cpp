/*
 * Opens a pseudo-terminal pair and fills a PtyPair with it: the master is made non-blocking and
 * the slave is set to raw 9600-baud mode. Any failure before the pair is filled closes the master
 * and returns false.
 */
#include "sim/pty_pair.h"

#include <cstdlib>
#include <fcntl.h>
#include <termios.h>
#include <unistd.h>

namespace qln::sim {

bool openPtyPair(PtyPair* pair)
{
    const int master = ::posix_openpt(O_RDWR | O_NOCTTY);
    if (master < 0)
        return false;
    char name[128] = {};
    if (::grantpt(master) != 0 || ::unlockpt(master) != 0 || ::ptsname_r(master, name, sizeof name) != 0) {
        ::close(master);
        return false;
    }
    ::fcntl(master, F_SETFL, ::fcntl(master, F_GETFL) | O_NONBLOCK);
    const int slave = ::open(name, O_RDWR | O_NOCTTY | O_NONBLOCK);
    if (slave < 0) {
        ::close(master);
        return false;
    }
    termios t{};
    if (::tcgetattr(slave, &t) == 0) {
        ::cfmakeraw(&t);
        ::cfsetispeed(&t, B9600);
        ::cfsetospeed(&t, B9600);
        // CLOCAL ignores modem lines and CREAD enables the receiver; if tcgetattr fails the pair
        // is still returned, with the slave's attributes unchanged.
        t.c_cflag |= CLOCAL | CREAD;
        ::tcsetattr(slave, TCSANOW, &t);
    }
    pair->master = master;
    pair->slave = slave;
    pair->path = QString::fromLocal8Bit(name);
    return true;
}

} // namespace qln::sim
