#pragma once
// The cable page's drawing: the concentrator with its three interface boards
// and the twelve connector panels "CON1A" to "CON3D" over their sockets. A
// click selects a connector, a double click also asks for its position
// group; the selected panel is framed.

#include <QFrame>
#include <QSvgRenderer>

#include <array>

namespace qln {

class ConnectorPanel : public QFrame {
    Q_OBJECT
public:
    ConnectorPanel(int icom, char connector, QWidget* parent = nullptr);
    int icom() const { return icom_; }
    char connector() const { return connector_; }
    void setSelected(bool on);
    bool selected() const { return selected_; }

Q_SIGNALS:
    void clicked(int icom, char connector);
    void doubleClicked(int icom, char connector);

protected:
    void mousePressEvent(QMouseEvent* e) override;
    void mouseDoubleClickEvent(QMouseEvent* e) override;
    void paintEvent(QPaintEvent* e) override;

private:
    int icom_;
    char connector_;
    bool selected_ = false;
};

class ConnectorBoard : public QWidget {
    Q_OBJECT
public:
    explicit ConnectorBoard(QWidget* parent = nullptr);

    // Frames one panel (icom 0: none).
    void select(int icom, char connector);
    ConnectorPanel* panel(int icom, char connector) const;
    QSize sizeHint() const override { return {600, 360}; }
    QSize minimumSizeHint() const override { return {300, 180}; }

Q_SIGNALS:
    void clicked(int icom, char connector);
    void doubleClicked(int icom, char connector);

protected:
    void paintEvent(QPaintEvent* e) override;
    void resizeEvent(QResizeEvent* e) override;

private:
    QRectF drawingRect() const;

    QSvgRenderer picture_;
    std::array<ConnectorPanel*, 12> panels_{};
};

} // namespace qln
