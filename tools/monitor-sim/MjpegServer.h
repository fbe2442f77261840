#pragma once

#include <QHostAddress>
#include <QObject>
#include <QTimer>
#include <chrono>
#include <functional>
#include <string>
#include <vector>

class QTcpServer;
class QTcpSocket;

namespace sentrovel::sim {

// A real-time video of one site: an HTTP reply of JPEG frames
// (multipart/x-mixed-replace), which browsers show in an <img> as moving video.
class MjpegServer : public QObject {
    Q_OBJECT
public:
    using FrameSource = std::function<std::string()>;

    MjpegServer(FrameSource frame, std::chrono::milliseconds frameEvery, QObject* parent = nullptr);

    // Throws std::runtime_error when the port cannot be taken.
    void listen(const QHostAddress& address, quint16 port);
    quint16 port() const;

private:
    void accept();
    void sendFrame();

    FrameSource frame_;
    QTcpServer* server_;
    QTimer timer_;
    std::vector<QTcpSocket*> viewers_;
};

} // namespace sentrovel::sim
