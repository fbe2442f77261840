#include "MjpegServer.h"

#include <QTcpServer>
#include <QTcpSocket>
#include <algorithm>
#include <stdexcept>

namespace sentrovel::sim {

namespace {

constexpr const char* replyHead = "HTTP/1.0 200 OK\r\n"
                                  "Content-Type: multipart/x-mixed-replace; boundary=frame\r\n"
                                  "Cache-Control: no-cache\r\n"
                                  "Connection: close\r\n\r\n";
// A viewer that has not taken this much yet skips frames instead of piling them up.
constexpr qint64 backlogLimit = 512 * 1024;

} // namespace

MjpegServer::MjpegServer(FrameSource frame, std::chrono::milliseconds frameEvery, QObject* parent)
    : QObject(parent), frame_(std::move(frame)), server_(new QTcpServer(this)) {
    connect(server_, &QTcpServer::newConnection, this, &MjpegServer::accept);
    connect(&timer_, &QTimer::timeout, this, &MjpegServer::sendFrame);
    timer_.start(frameEvery);
}

void MjpegServer::listen(const QHostAddress& address, quint16 port) {
    if (!server_->listen(address, port))
        throw std::runtime_error("cannot listen on port " + std::to_string(port) + ": " +
                                 server_->errorString().toStdString());
}

quint16 MjpegServer::port() const {
    return server_->serverPort();
}

void MjpegServer::accept() {
    while (QTcpSocket* viewer = server_->nextPendingConnection()) {
        // Whatever the request asked for, the answer is the video.
        viewer->write(replyHead);
        viewers_.push_back(viewer);
        connect(viewer, &QTcpSocket::disconnected, this, [this, viewer] {
            viewers_.erase(std::remove(viewers_.begin(), viewers_.end(), viewer), viewers_.end());
            viewer->deleteLater();
        });
    }
}

void MjpegServer::sendFrame() {
    if (viewers_.empty())
        return;
    const std::string jpeg = frame_();
    const QByteArray part = "--frame\r\nContent-Type: image/jpeg\r\nContent-Length: " +
                            QByteArray::number(qsizetype(jpeg.size())) + "\r\n\r\n" +
                            QByteArray(jpeg.data(), qsizetype(jpeg.size())) + "\r\n";
    for (QTcpSocket* viewer : viewers_)
        if (viewer->bytesToWrite() < backlogLimit)
            viewer->write(part);
}

} // namespace sentrovel::sim
