// Which replies the browser may keep, through real HTTP: the files of the HTML folder other
// than the page templates, stored snapshots and live pictures carry an entity tag and are
// answered 304 when asked for with it; pages, the image route, the blank stand-ins and what is
// not found are never stored.
#include "RequestRouterFixture.h"
#include "http/CompressedFiles.h"
#include "web/pages/PictureTimes.h"
#include "web/server/WireClient.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <zlib.h>

namespace sentrovel {
namespace {

using test::cookieHeader;
using test::readFile;
using test::Reply;
using test::writeFile;

// The bytes a gzip body stands for; "(not gzip)" when it is none.
std::string gunzipped(const std::string& packed) {
    // Zero-initialising the stream leaves zalloc, zfree and opaque null, so zlib uses its default
    // allocator.
    z_stream stream{};
    // Window bits 15 plus 16 make zlib expect a gzip header and trailer rather than a bare zlib
    // stream; if setup fails the marker text is returned.
    if (inflateInit2(&stream, 15 + 16) != Z_OK)
        return "(not gzip)";
    // Output is capped at 1 MiB; a body that unpacks to more never reaches Z_STREAM_END, so it
    // also yields the marker.
    std::string text(1 << 20, '\0');
    stream.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(packed.data()));
    stream.avail_in = uInt(packed.size());
    stream.next_out = reinterpret_cast<Bytef*>(text.data());
    stream.avail_out = uInt(text.size());
    // Z_FINISH with all input and the whole buffer given at once asks for the complete stream in a
    // single call.
    const int result = inflate(&stream, Z_FINISH);
    // total_out is the count of bytes actually produced, which trims the zero-filled rest of the
    // buffer.
    text.resize(stream.total_out);
    // The zlib state is released before the result is chosen, so both outcomes free it.
    inflateEnd(&stream);
    // Only a complete stream counts: truncated or corrupt input gives the marker even when some
    // bytes came out.
    return result == Z_STREAM_END ? text : "(not gzip)";
}

// The snapshot name every test writes in SetUp; its date-time part "20260704_100000" is what the
// steps test expects as X-Snapshot-Position.
constexpr const char* stored = "snapshot_1_20260704_100000.jpg";

class FileCaching : public test::RequestRouterFixture {
protected:
    // Files go in before start() so the engine finds them; the two picture folders reach it
    // through Engine.ini's [General] section, each with a trailing slash.
    void SetUp() override {
        // The full picture and its thumbnail share one name in different folders, with different
        // contents so a reply shows which one was served.
        writeFile(snaps() / stored, "FULL PICTURE");
        writeFile(snaps() / "Thumb" / stored, "THUMB");
        writeFile(live() / "snapshot_1_now.jpg", "LIVE");
        start("", "[General]\nCaptureSnapsPath=" + snaps().string() + "/\nCaptureWebPath=" + live().string() +
                      "/\n");
        // Every test then works through this one admitted session; an empty cookie stops the test
        // here.
        session = admittedSession();
        ASSERT_FALSE(session.empty());
    }
    std::filesystem::path snaps() const { return folder.path() / "snaps"; }
    std::filesystem::path live() const { return folder.path() / "web"; }
    // The tags go into If-None-Match unchanged, so the caller writes the quotes, a W/ prefix, a
    // list or "*".
    Reply conditional(const std::string& target, const std::string& tags) {
        return visit(target, "If-None-Match: " + tags + "\r\n");
    }
};

TEST_F(FileCaching, FilesCarryATagEverythingElseIsNeverStored) {
    struct Case {
        std::string target;
        bool kept;
    };
    const Case cases[] = {
        {"/sentrovel.css", true},
        {"/blank_now.jpg", true},
        {std::string("/") + stored, true},
        {std::string("/Thumb/") + stored, true},    // a stored thumbnail by its folder
        {"/snapshot_1_now.jpg", true},              // live: asked again before every use
        {"/snapshot_1_20990101_000000.jpg", false}, // missing: the blank stands in
        {"/snap.jpg?index=1", false},
        {"/site.html?index=1", false},
        {"/index.html", false},
        {"/request.html", false},
        {"/./site.html", false}, // a template asked for by another name is sent as it is
        {"/no-such-file.css", false},
    };
    for (const Case& c : cases) {
        const Reply reply = visit(c.target);
        // The missing snapshot still expects 200 because a blank is sent in its place; only the
        // unknown style sheet expects 404.
        EXPECT_EQ(reply.status, c.target == "/no-such-file.css" ? 404 : 200) << c.target;
        // A reply may be kept exactly when it carries an entity tag.
        EXPECT_EQ(reply.header("ETag").empty(), !c.kept) << c.target;
        // Kept replies say "private, no-cache": the browser may store them but must ask again
        // before each use; everything else says "no-store".
        EXPECT_EQ(reply.header("Cache-Control"), c.kept ? "private, no-cache" : "no-store") << c.target;
    }
    // The template comes back unprocessed, its %%Snap placeholder still in it.
    EXPECT_TRUE(visit("/./site.html").has("%%Snap")) << "the raw template";
}

TEST_F(FileCaching, TheSameVersionIsNotSentAgain) {
    const Reply first = visit("/sentrovel.css");
    const std::string tag = first.header("ETag");
    ASSERT_FALSE(tag.empty());
    // Four If-None-Match forms must each match: the tag itself, its weak form, a list that holds
    // it, and the wildcard.
    for (const std::string& tags : {tag, "W/" + tag, "\"other\", " + tag, std::string("*")}) {
        const Reply again = conditional("/sentrovel.css", tags);
        EXPECT_EQ(again.status, 304) << tags;
        EXPECT_EQ(again.body, "") << tags;
        // The 304 still states the length of the full body it stands for.
        EXPECT_EQ(again.header("Content-Length"), std::to_string(first.body.size())) << tags;
        EXPECT_EQ(again.header("ETag"), tag) << tags;
        EXPECT_EQ(again.header("Content-Type"), "text/css") << tags;
        EXPECT_EQ(again.header("Cache-Control"), "private, no-cache") << tags;
    }
    // A tag that does not match gets the whole body again.
    const Reply other = conditional("/sentrovel.css", "\"other\"");
    EXPECT_EQ(other.status, 200);
    EXPECT_EQ(other.body, first.body);

    // Rewriting the file gives it a new tag, so the old one no longer matches.
    writeFile(html() / "sentrovel.css", "body { color: red }");
    const Reply changed = conditional("/sentrovel.css", tag);
    EXPECT_EQ(changed.status, 200) << "an edited file is sent again";
    EXPECT_EQ(changed.body, "body { color: red }");
    EXPECT_NE(changed.header("ETag"), tag);
}

TEST_F(FileCaching, ALivePictureIsSentAgainOnlyOnceRewrittenAndTellsItsAge) {
    const Reply first = visit("/snapshot_1_now.jpg");
    EXPECT_EQ(first.body, "LIVE");
    EXPECT_EQ(conditional("/snapshot_1_now.jpg", first.header("ETag")).status, 304);
    // Floored to whole seconds, since HTTP dates and the timespec below carry seconds; three hours
    // back makes it differ from the write in SetUp.
    const auto written =
        std::chrono::floor<std::chrono::seconds>(std::chrono::system_clock::now() - std::chrono::hours(3));
    const std::time_t seconds = std::chrono::system_clock::to_time_t(written);
    // The first entry is the access time and the second the modification time; both get the same
    // value.
    const timespec times[2] = {{seconds, 0}, {seconds, 0}};
    ASSERT_EQ(::utimensat(AT_FDCWD, (live() / "snapshot_1_now.jpg").c_str(), times, 0), 0);
    // Only the modification time changed, not the contents, yet the old tag no longer matches.
    const Reply unchanged = conditional("/snapshot_1_now.jpg", first.header("ETag"));
    EXPECT_EQ(unchanged.status, 200) << "another write time is another version";
    // The page takes the picture's age from these two, both by the engine's clock.
    EXPECT_EQ(unchanged.header("Last-Modified"), httpDateText(written));
    EXPECT_EQ(conditional("/snapshot_1_now.jpg", unchanged.header("ETag")).header("Last-Modified"),
              unchanged.header("Last-Modified"))
        << "a 304 keeps telling the age";
    EXPECT_FALSE(unchanged.header("Date").empty());
}

TEST_F(FileCaching, AStepsPictureNamesItsPositionAndALiveOneItsAge) {
    // With a single stored snapshot, stepping back lands on it and stepping forward again returns
    // to the live picture.
    const Reply back = visit("/snap.jpg?index=1&command=prevsnap");
    EXPECT_EQ(back.body, "FULL PICTURE");
    EXPECT_EQ(back.header("X-Snapshot-Position"), "20260704_100000") << "the time shown with the picture";
    EXPECT_EQ(back.header("X-Snapshot-Status"), "svb_HTML_History") << "the status (no language here)";
    EXPECT_EQ(back.header("Last-Modified"), "") << "a stored picture has no age to tell";
    EXPECT_EQ(back.header("Cache-Control"), "no-store") << "a step moves the session";
    const Reply live = visit("/snap.jpg?index=1&command=nextsnap");
    EXPECT_EQ(live.body, "LIVE");
    EXPECT_EQ(live.header("X-Snapshot-Position"), "now");
    EXPECT_FALSE(live.header("Last-Modified").empty());
}

// The expected text checks English day and month names and GMT, whatever the locale or time zone
// of the run.
TEST(PictureTimes, HttpDatesAreInEnglishAndGreenwichTime) {
    EXPECT_EQ(httpDateText(std::chrono::system_clock::from_time_t(784111777)),
              "Sun, 06 Nov 1994 08:49:37 GMT");
}

TEST_F(FileCaching, ANotModifiedReplyLeavesAKeptConnectionReadyForTheNext) {
    const std::string tag = visit("/blank_thu.jpg").header("ETag");
    // An immediately invoked lambda, so both replies can be taken apart into two names.
    const auto [notModified, next] = [&] {
        // The client runs on another thread because this one must keep spinning the Qt loop that
        // serves its requests, polling every 5 ms until the future is ready.
        auto result = std::async(std::launch::async, [&] {
            test::WireClient client(port);
            const std::string lines = "Host: x\r\nConnection: keep-alive\r\n" + cookieHeader(session);
            client.send("GET /blank_thu.jpg HTTP/1.1\r\n" + lines + "If-None-Match: " + tag + "\r\n\r\n");
            std::string first = client.readReply(true);
            // The same connection, now without If-None-Match: any stray bytes left by the 304
            // would spoil this reply.
            client.send("GET /blank_thu.jpg HTTP/1.1\r\n" + lines + "\r\n");
            return std::pair(test::parseReply(first), test::parseReply(client.readReply()));
        });
        while (result.wait_for(std::chrono::seconds(0)) != std::future_status::ready)
            QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        return result.get();
    }();
    EXPECT_EQ(notModified.status, 304);
    EXPECT_EQ(notModified.header("Connection"), "keep-alive");
    EXPECT_EQ(next.status, 200);
    EXPECT_EQ(next.body, readFile(html() / "blank_thu.jpg"));
}

TEST_F(FileCaching, ASnapshotsPictureAndThumbnailNeverPassForEachOther) {
    const std::string target = std::string("/") + stored;
    const Reply picture = visit(target);
    EXPECT_EQ(picture.body, "FULL PICTURE");
    // Switching the session to thumbs mode makes the same target serve the thumbnail.
    visit("/site.html?index=1&command=modethumbs");
    // The full picture's tag must not validate the thumbnail.
    const Reply thumbnail = conditional(target, picture.header("ETag"));
    EXPECT_EQ(thumbnail.status, 200) << "the same name is the thumbnail in thumbs mode";
    EXPECT_EQ(thumbnail.body, "THUMB");
    EXPECT_NE(thumbnail.header("ETag"), picture.header("ETag"));
    EXPECT_EQ(conditional(target, thumbnail.header("ETag")).status, 304);
}

TEST_F(FileCaching, TextFilesGoCompressedToABrowserThatTakesThem) {
    const std::string sheet = readFile(html() / "sentrovel.css");
    // gzip is offered among other encodings.
    const std::string gzip = "Accept-Encoding: gzip, deflate, br\r\n";
    const Reply packed = visit("/sentrovel.css", gzip);
    ASSERT_EQ(packed.status, 200);
    EXPECT_EQ(packed.header("Content-Encoding"), "gzip");
    EXPECT_EQ(packed.header("Vary"), "Accept-Encoding");
    EXPECT_EQ(packed.header("Content-Type"), "text/css");
    EXPECT_EQ(gunzipped(packed.body), sheet);
    // This holds for the shipped style sheet, which packs well.
    EXPECT_LT(packed.body.size() * 3, sheet.size()) << "a style sheet packs to under a third";

    const Reply plain = visit("/sentrovel.css");
    EXPECT_EQ(plain.body, sheet);
    EXPECT_EQ(plain.header("Content-Encoding"), "");
    EXPECT_EQ(plain.header("Vary"), "Accept-Encoding") << "a cache must not hand one form for the other";
    // Each form has its own tag.
    EXPECT_NE(plain.header("ETag"), packed.header("ETag"));
    // The packed tag is sent here without Accept-Encoding, so the plain file comes back whole.
    EXPECT_EQ(conditional("/sentrovel.css", packed.header("ETag")).status, 200)
        << "the compressed form's tag is no validator of the plain one";

    // With gzip offered again, the packed tag does match.
    const Reply notModified =
        visit("/sentrovel.css", gzip + "If-None-Match: " + packed.header("ETag") + "\r\n");
    EXPECT_EQ(notModified.status, 304);
    EXPECT_EQ(notModified.body, "");

    writeFile(html() / "sentrovel.css", "body { color: red }\n");
    const Reply changed = visit("/sentrovel.css", gzip + "If-None-Match: " + packed.header("ETag") + "\r\n");
    EXPECT_EQ(changed.status, 200) << "an edited file is compressed again";
    EXPECT_EQ(gunzipped(changed.body), "body { color: red }\n");

    // A q value above zero still accepts gzip.
    const Reply script = visit("/sentrovel.js", "Accept-Encoding: gzip;q=0.5\r\n");
    EXPECT_EQ(gunzipped(script.body), readFile(html() / "sentrovel.js"));
    const Reply picture = visit("/blank_now.jpg", gzip);
    // The JPEG goes uncompressed and, having only one form, carries no Vary.
    EXPECT_EQ(picture.header("Content-Encoding"), "") << "a JPEG is compressed already";
    EXPECT_EQ(picture.header("Vary"), "");
    EXPECT_EQ(picture.body, readFile(html() / "blank_now.jpg"));
}

// Names match in any case, x-gzip counts, spaces around the parameter are allowed, q=0 refuses in
// any spelling, and only the whole token matches.
TEST(AcceptEncoding, GzipIsTakenUnlessRefused) {
    const std::pair<const char*, bool> cases[] = {
        {"gzip", true},         {"GZIP", true},        {"deflate, gzip", true}, {"gzip;q=0.5", true},
        {"x-gzip", true},       {" gzip ; q=1", true}, {"gzip;q=0", false},     {"gzip; q=0.000", false},
        {"deflate, br", false}, {"", false},           {"gzipped", false},      {"identity", false},
    };
    for (const auto& [value, accepted] : cases)
        EXPECT_EQ(acceptsGzip(value), accepted) << value;
}

TEST_F(FileCaching, ThumbnailsByTheirOwnPathInEitherModeAndNoBlankForAMissingOne) {
    writeFile(live() / "snapshot_1_thu.jpg", "LIVE THUMB");
    // The /thumbs/ route serves the same in both modes.
    for (const char* mode : {"modesnaps", "modethumbs"}) {
        visit(std::string("/site.html?index=1&command=") + mode);
        const Reply thumb = visit(std::string("/thumbs/") + stored);
        EXPECT_EQ(thumb.body, "THUMB") << mode;
        EXPECT_EQ(conditional(std::string("/thumbs/") + stored, thumb.header("ETag")).status, 304);
        const Reply liveThumb = visit("/thumbs/snapshot_1_thu.jpg");
        EXPECT_EQ(liveThumb.body, "LIVE THUMB") << mode;
        EXPECT_FALSE(liveThumb.header("Last-Modified").empty()) << "a live thumbnail tells its age";
        for (const char* missing :
             {"/thumbs/snapshot_2_thu.jpg", "/thumbs/snapshot_1_20990101_000000.jpg",
              "/thumbs/../HTML/sentrovel.css", "/thumbs/Thumb/snapshot_1_thu.jpg", "/thumbs/sentrovel.css"})
            EXPECT_EQ(visit(missing).status, 404) << mode << " " << missing;
    }
}

} // namespace
} // namespace sentrovel
