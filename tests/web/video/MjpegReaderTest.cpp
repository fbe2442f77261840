/*
 * Checks that MjpegReader, fed a camera's HTTP reply in arbitrary pieces, hands each JPEG to its
 * callback and answers Invalid for anything that is not a bounded multipart video stream. The
 * helpers build the same reply head and parts the fake camera sends. readAll drives one reader
 * piece by piece until it leaves the Reading status.
 */
#include "web/video/MjpegReader.h"

#include <gtest/gtest.h>
#include <string>
#include <vector>

using namespace sentrovel;

namespace {

const std::string okHead =
    "HTTP/1.0 200 OK\r\nContent-Type: multipart/x-mixed-replace; boundary=frame\r\n\r\n";

// With withLength false the part has no Content-Length, so the reader must find the picture's end
// at the next delimiter.
std::string part(const std::string& jpeg, bool withLength = true) {
    return "--frame\r\nContent-Type: image/jpeg\r\n" +
           (withLength ? "Content-Length: " + std::to_string(jpeg.size()) + "\r\n" : std::string()) + "\r\n" +
           jpeg + "\r\n";
}

struct Read {
    std::vector<std::string> pictures;
    MjpegReader::Status status = MjpegReader::Status::Reading;
};

// Feeds `bytes` in pieces of `piece` bytes, as a network would cut them.
Read readAll(const std::string& bytes, std::size_t piece, std::size_t largest = 1 << 20) {
    // largest is the reader's size limit. The refusal test sets it to 1000, so a declared length
    // of 2000 or 3000 bytes without a delimiter exceed it.
    MjpegReader reader(largest);
    Read read;
    // Feeding stops at the first status other than Reading. substr clamps the last piece: 10 bytes
    // in pieces of 7 give 7, then 3.
    for (std::size_t at = 0; at < bytes.size() && read.status == MjpegReader::Status::Reading; at += piece)
        read.status = reader.take(std::string_view(bytes).substr(at, piece),
                                  [&](std::string_view jpeg) { read.pictures.emplace_back(jpeg); });
    return read;
}

} // namespace

TEST(MjpegReader, TakesEveryPictureHoweverTheBytesAreCut) {
    // Pictures holding the delimiter's text and line ends are taken by their length, whole.
    const std::vector<std::string> pictures{"\xFF\xD8 one \xFF\xD9", "two\r\n--frame\r\n inside", "3"};
    std::string bytes = okHead;
    for (const auto& picture : pictures)
        bytes += part(picture);
    // Pieces of 1 split every header and delimiter; bytes.size() hands the whole stream over in
    // one take.
    for (std::size_t piece : {std::size_t{1}, std::size_t{7}, std::size_t{64}, bytes.size()}) {
        const Read read = readAll(bytes, piece);
        EXPECT_EQ(read.status, MjpegReader::Status::Reading) << piece;
        EXPECT_EQ(read.pictures, pictures) << "pieces of " << piece;
    }
}

TEST(MjpegReader, PartsWithoutALengthEndAtTheNextDelimiter) {
    const std::string head =
        "HTTP/1.1 200 OK\r\ncontent-type: multipart/x-mixed-replace;boundary=\"--cam\"\r\n\r\n";
    const std::string bytes = head + "preamble\r\n--cam\r\nContent-Type: image/jpeg\r\n\r\nAAA\r\n--cam\r\n" +
                              "Content-Type: image/jpeg\r\n\r\nBB\r\n--cam\r\n";
    for (std::size_t piece : {std::size_t{1}, std::size_t{5}, bytes.size()})
        EXPECT_EQ(readAll(bytes, piece).pictures, (std::vector<std::string>{"AAA", "BB"})) << piece;
}

TEST(MjpegReader, WhatIsNoVideoIsRefused) {
    struct Case {
        const char* what;
        std::string bytes;
    };
    const std::vector<Case> cases{
        {"an error reply", "HTTP/1.0 404 Not Found\r\nContent-Type: text/html\r\n\r\nnope"},
        {"no boundary", "HTTP/1.0 200 OK\r\nContent-Type: image/jpeg\r\n\r\n\xFF\xD8"},
        {"not HTTP", "SSH-2.0-OpenSSH\r\n\r\n"},
        {"a head without end", "HTTP/1.0 200 OK\r\nX: " + std::string(20000, 'x')},
        {"a part too long", okHead + "--frame\r\nContent-Length: 2000\r\n\r\n"},
        {"a length that is no number", okHead + "--frame\r\nContent-Length: 12x\r\n\r\n"},
        {"a part without length too long", okHead + "--frame\r\n\r\n" + std::string(3000, 'j')},
    };
    // Pieces of 100 and a limit of 1000. The 20000-character head never reaches its blank line,
    // and each too-long part is refused.
    for (const Case& each : cases)
        EXPECT_EQ(readAll(each.bytes, 100, 1000).status, MjpegReader::Status::Invalid) << each.what;
}
