/*
 * Paints a synthetic 640x480 camera picture of a site at a given time, then encodes it and a
 * 320x240 thumbnail as JPEG. The scene is a sky in the site's own colour over a road, with a sun
 * and a car whose positions follow the time. The caption adds dark bars with the site number, its
 * name and the date and time. drawSitePictures paints the scene first and the caption over it, on
 * one image.
 */
#include "SitePicture.h"

#include "base/DateTimeText.h"

#include <QBuffer>
#include <QFont>
#include <QImage>
#include <QLinearGradient>
#include <QPainter>
#include <cmath>

namespace sentrovel::sim {

namespace {

constexpr int width = 640, height = 480;
constexpr double pi = 3.14159265358979;

// Each site has its own sky, so pictures of different sites are told apart at a glance.
QColor skyOf(int site) {
    static const QColor skies[] = {QColor(0x3b, 0x82, 0xc4), QColor(0x4f, 0x8a, 0x5b),
                                   QColor(0x9a, 0x6b, 0x3c), QColor(0x6d, 0x5b, 0x9e)};
    // Site 1 gives index 0 and site 4 gives 3; site 5 wraps to 0 and site 0 to 3.
    return skies[(site - 1 + 4) % 4];
}

void drawScene(QPainter& painter, int site, WallTime time) {
    // Dividing by 1000.0 keeps fractions of a second, so the sun and the car move between frames a
    // fifth of a second apart.
    const auto seconds =
        std::chrono::duration_cast<std::chrono::milliseconds>(time.time_since_epoch()).count() / 1000.0;
    QLinearGradient sky(0, 0, 0, height);
    sky.setColorAt(0, skyOf(site).darker(160));
    sky.setColorAt(0.6, skyOf(site));
    // Two stops 0.0001 apart make a hard edge at 60% of the height, 288 pixels, where the sky
    // turns into road.
    sky.setColorAt(0.6001, QColor(0x4a, 0x4a, 0x46));
    sky.setColorAt(1, QColor(0x2b, 0x2b, 0x28));
    painter.fillRect(0, 0, width, height, sky);
    // A sun crossing the sky once a minute and a car crossing the road every 20 seconds.
    const double sun = std::fmod(seconds, 60) / 60;
    painter.setPen(Qt::NoPen);
    painter.setBrush(QColor(0xf6, 0xd3, 0x65));
    // x runs from 40 to 600 and y follows a sine arc; at 30 s, sun is 0.5, giving x 320 and y 240
    // - 150 = 90.
    painter.drawEllipse(QPointF(40 + sun * (width - 80), 240 - 150 * std::sin(sun * pi)), 28, 28);
    const double car = std::fmod(seconds, 20) / 20;
    painter.setBrush(QColor(0xc0, 0x39, 0x2b));
    // The body's left edge runs from -120 to 640, so it starts fully off the left and ends fully
    // off the right.
    painter.drawRoundedRect(QRectF(-120 + car * (width + 120), 340, 110, 40), 8, 8);
    painter.setBrush(QColor(0x1c, 0x1c, 0x1c));
    painter.drawEllipse(QPointF(-95 + car * (width + 120), 382), 12, 12);
    painter.drawEllipse(QPointF(-35 + car * (width + 120), 382), 12, 12);
}

void drawCaption(QPainter& painter, int site, const std::string& name, WallTime time) {
    // The pen is still NoPen from drawScene, so the half-transparent bars have no outline.
    painter.setBrush(QColor(0, 0, 0, 150));
    painter.drawRect(0, 0, width, 44);
    painter.drawRect(0, height - 44, width, 44);
    painter.setPen(Qt::white);
    QFont font("DejaVu Sans", 18, QFont::Bold);
    painter.setFont(font);
    const QString title = QString("Site %1  %2").arg(site).arg(QString::fromStdString(name));
    painter.drawText(QRect(14, 0, width - 28, 44), Qt::AlignVCenter | Qt::AlignLeft, title);
    // The same bold size is kept; the monospaced family gives every digit of the time the same
    // width.
    font.setFamily("DejaVu Sans Mono");
    painter.setFont(font);
    painter.drawText(QRect(14, height - 44, width - 28, 44), Qt::AlignVCenter | Qt::AlignLeft,
                     QString::fromStdString(gridDateTimeText(time)));
    painter.setPen(Qt::NoPen);
    painter.setBrush(QColor(0xe7, 0x4c, 0x3c));
    painter.drawEllipse(QPointF(width - 30, 22), 8, 8);
}

std::string jpegOf(const QImage& image) {
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "JPG", 80);
    return bytes.toStdString();
}

} // namespace

SitePictures drawSitePictures(int site, const std::string& name, WallTime time) {
    QImage image(width, height, QImage::Format_RGB32);
    {
        QPainter painter(&image);
        painter.setRenderHint(QPainter::Antialiasing);
        drawScene(painter, site, time);
        drawCaption(painter, site, name, time);
    }
    const QImage thumbnail =
        image.scaled(width / 2, height / 2, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    return {jpegOf(image), jpegOf(thumbnail)};
}

} // namespace sentrovel::sim
