/*
 * Serves one endless multipart reply per viewer: accept writes the reply head to each new
 * connection and keeps it in viewers_, and a timer started in the constructor calls sendFrame,
 * which sends one numbered frame to all viewers. A socket leaves the list when it disconnects. The
 * number grows only when a frame is built, so pauses and times without viewers skip no numbers.
 */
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

// The picture with a comment segment ("frame N") right after its start-of-image marker.
QByteArray numbered(const std::string& jpeg, quint64 number) {
    const QByteArray comment = "frame " + QByteArray::number(number);
    // The comment's length counts its own two bytes: "frame 7" is 7 bytes, so the length is 9,
    // written high byte first as 00 09.
    const auto length = quint16(comment.size() + 2);
    QByteArray out;
    out.reserve(qsizetype(jpeg.size()) + comment.size() + 4);
    // The first two bytes are the start-of-image marker; the comment marker FF FE follows them.
    out.append(jpeg.data(), std::min<qsizetype>(2, qsizetype(jpeg.size())));
    out.append(char(0xFF)).append(char(0xFE)).append(char(length >> 8)).append(char(length & 0xFF));
    out.append(comment);
    if (jpeg.size() > 2)
        out.append(jpeg.data() + 2, qsizetype(jpeg.size() - 2));
    return out;
}

} // namespace

MjpegServer::MjpegServer(FrameSource frame, std::chrono::milliseconds frameEvery, PausedCheck paused,
                         QObject* parent)
    : QObject(parent), frame_(std::move(frame)), paused_(std::move(paused)), server_(new QTcpServer(this)) {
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
    // Loops because one signal can stand for several pending connections; the request itself is
    // never read.
    while (QTcpSocket* viewer = server_->nextPendingConnection()) {
        // Whatever the request asked for, the answer is the video.
        viewer->write(replyHead);
        viewers_.push_back(viewer);
        connect(viewer, &QTcpSocket::disconnected, this, [this, viewer] {
            viewers_.erase(std::remove(viewers_.begin(), viewers_.end(), viewer), viewers_.end());
            // deleteLater, since the socket is still emitting this signal.
            viewer->deleteLater();
        });
    }
}

void MjpegServer::sendFrame() {
    if (viewers_.empty() || (paused_ && paused_()))
        return;
    const QByteArray jpeg = numbered(frame_(), ++framesSent_);
    const QByteArray part =
        "--frame\r\nContent-Type: image/jpeg\r\nContent-Length: " + QByteArray::number(jpeg.size()) +
        "\r\n\r\n" + jpeg + "\r\n";
    // A viewer at or above the backlog limit misses this whole frame, so its stream jumps ahead
    // instead of falling behind.
    for (QTcpSocket* viewer : viewers_)
        if (viewer->bytesToWrite() < backlogLimit)
            viewer->write(part);
}

} // namespace sentrovel::sim
