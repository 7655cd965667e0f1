#pragma once
// An image control: draws one vector picture, keeping its proportions
// (centred) or stretched over the whole control. Like the image controls of
// the main window's layout it carries an integer tag.

#include <QString>
#include <QWidget>

class QSvgRenderer;

namespace qln {

class PictureBox : public QWidget {
    Q_OBJECT
    Q_PROPERTY(int tag READ tag WRITE setTag)
public:
    explicit PictureBox(QWidget* parent = nullptr);

    // Shows `picture` (nullptr shows nothing); `name` is kept for callers
    // that ask which picture is shown.
    void setPicture(QSvgRenderer* picture, const QString& name);
    const QString& pictureName() const { return name_; }
    QSvgRenderer* picture() const { return picture_; }

    void setStretch(bool on);
    int tag() const { return tag_; }
    void setTag(int t) { tag_ = t; }

    // Where the picture is drawn inside a rectangle, proportions kept.
    static QRectF fitted(const QSvgRenderer* picture, const QRectF& area);

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QSvgRenderer* picture_ = nullptr;
    QString name_;
    bool stretch_ = false;
    int tag_ = 0;
};

} // namespace qln
