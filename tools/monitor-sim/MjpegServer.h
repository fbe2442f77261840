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
// Each frame carries its number in a JPEG comment ("frame N"), so a viewer can tell
// frames apart and match them across two ways of watching.
class MjpegServer : public QObject {
    Q_OBJECT
public:
    using FrameSource = std::function<std::string()>;
    // Asked before each frame: while it answers true no frame goes out, the viewers stay connected.
    using PausedCheck = std::function<bool()>;

    MjpegServer(FrameSource frame, std::chrono::milliseconds frameEvery, PausedCheck paused = {},
                QObject* parent = nullptr);

    // Throws std::runtime_error when the port cannot be taken.
    void listen(const QHostAddress& address, quint16 port);
    quint16 port() const;

private:
    void accept();
    void sendFrame();

    FrameSource frame_;
    PausedCheck paused_;
    QTcpServer* server_;
    quint64 framesSent_ = 0;
    QTimer timer_;
    std::vector<QTcpSocket*> viewers_;
};

} // namespace sentrovel::sim
