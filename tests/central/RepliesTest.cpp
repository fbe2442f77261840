/*
 * Checks the pure functions that make sense of central-server replies and build the commands sent
 * to it. Trimming, joining onto one line and spotting control characters are tested first. The
 * classification of getip and updateip replies follows in tables, each row pairing a reply with
 * its expected outcome and text. The tests end with the literal command texts and the parsing of
 * user lists, including one reply as large as a transfer allows.
 */
#include "base/LogLineText.h"
#include "central/CurlTransfer.h"
#include "central/IpCommands.h"
#include "central/ReplyText.h"
#include "central/ServerAccount.h"

#include <chrono>
#include <gtest/gtest.h>

namespace sentrovel {
namespace {

TEST(ReplyText, TrimsCodesZeroToThirtyTwoAtBothEnds) {
    // Every byte from 0 to 32 is trimmed from both ends, tabs and \x01 included, while the spaces
    // inside "201 :: x" stay.
    EXPECT_EQ(trimmedReply(std::string("\r\n\t \x01 201 :: x \x1f\n\0", 15)), "201 :: x");
    EXPECT_EQ(trimmedReply(" \r\n "), "");
    // Only the ends are trimmed; a CR LF inside the reply is kept.
    EXPECT_EQ(trimmedReply("a\r\nb"), "a\r\nb");
    EXPECT_EQ(trimmedReply("\xe9t\xe9 "), "\xe9t\xe9") << "8-bit characters are not blanks";
}

TEST(ReplyText, OneLineReplacesEveryCrLf) {
    // Each CR LF pair becomes ": ", so "a\r\nb\r\n" gives "a: b: ", trailing pair included.
    EXPECT_EQ(oneLine("a\r\nb\r\n"), "a: b: ");
    EXPECT_EQ(oneLine("a\nb\rc"), "a\nb\rc") << "only the pair is replaced";
}

TEST(ReplyText, ControlCharacters) {
    EXPECT_TRUE(holdsControlCharacter("name\r\nX-Header: 1"));
    // The explicit length keeps the NUL inside the string so that it can be found.
    EXPECT_TRUE(holdsControlCharacter(std::string("a\0b", 3)));
    EXPECT_TRUE(holdsControlCharacter("tab\there"));
    EXPECT_TRUE(holdsControlCharacter("del\x7f"));
    // Space, "&", "=", "%" and 8-bit bytes such as \xe9 do not count as control characters.
    EXPECT_FALSE(holdsControlCharacter("a b&c=d%20\xe9"));
}

struct GetIpRow {
    const char* reply;
    GetIpOutcome outcome;
    const char* text;
};

// An answer needs a three-digit code followed by "::", then a well-formed PublicIP pair holding a
// plain IPv4 or IPv6 address; only the first pair counts. A reply without a "NNN ::" mark is
// refused and keeps its full text, while a broken or non-address value is not valid and gives
// empty text.
TEST(GetIpEvaluation, ClassifiesReplies) {
    const GetIpRow rows[] = {
        {"201 :: <PublicIP>203.0.113.7</PublicIP>", GetIpOutcome::Answered, "203.0.113.7"},
        {"302 ::x<PublicIP>198.51.100.1</PublicIP>", GetIpOutcome::Answered, "198.51.100.1"},
        {"201 :: <PublicIP>2001:db8::7</PublicIP>", GetIpOutcome::Answered, "2001:db8::7"},
        {"201 :: <PublicIP>::ffff:203.0.113.7</PublicIP>", GetIpOutcome::Answered, "::ffff:203.0.113.7"},
        {"302 ::<PublicIP></PublicIP>", GetIpOutcome::NotValid, ""},
        {"201 :: <PublicIP>203.0.113.7", GetIpOutcome::NotValid, ""},
        {"201 :: 203.0.113.7</PublicIP>", GetIpOutcome::NotValid, ""},
        {"201 :: </PublicIP>1.2.3.4<PublicIP>", GetIpOutcome::NotValid, ""},
        {"<PublicIP>203.0.113.7</PublicIP>", GetIpOutcome::Refused, "<PublicIP>203.0.113.7</PublicIP>"},
        {"201 : <PublicIP>203.0.113.7</PublicIP>", GetIpOutcome::Refused,
         "201 : <PublicIP>203.0.113.7</PublicIP>"},
        {"", GetIpOutcome::Refused, ""},
        {"x 201 ::<PublicIP>192.0.2.1</PublicIP><PublicIP>192.0.2.2</PublicIP>", GetIpOutcome::Answered,
         "192.0.2.1"},
        // Not an address text: not valid, whatever it holds.
        {"201 :: <PublicIP>6.6.6.6\r\n13 Dec 2026 02:00:00 > LOG: forged</PublicIP>", GetIpOutcome::NotValid,
         ""},
        {"201 :: <PublicIP>\"><script>alert(1)</script></PublicIP>", GetIpOutcome::NotValid, ""},
        {"201 :: <PublicIP>1.2.3.4\x1b[2J\a</PublicIP>", GetIpOutcome::NotValid, ""},
        {"201 :: <PublicIP>a</PublicIP>", GetIpOutcome::NotValid, ""},
        {"201 :: <PublicIP>203.0.113.7 </PublicIP>", GetIpOutcome::NotValid, ""},
        {"201 :: <PublicIP>1.2.3</PublicIP>", GetIpOutcome::NotValid, ""},
        {"201 :: <PublicIP>256.1.1.1</PublicIP>", GetIpOutcome::NotValid, ""},
        {"201 :: <PublicIP>fe80::1%eth0</PublicIP>", GetIpOutcome::NotValid, ""},
    };
    for (const auto& row : rows) {
        const GetIpResult result = evaluateGetIp(row.reply);
        // Comparing the to_string forms makes a failing row print readable outcome names.
        EXPECT_EQ(to_string(result.outcome), to_string(row.outcome)) << row.reply;
        EXPECT_EQ(result.text, row.text) << row.reply;
    }
    const std::string nul("201 :: <PublicIP>1.2.3.4\0.5</PublicIP>", 37);
    EXPECT_EQ(evaluateGetIp(nul).outcome, GetIpOutcome::NotValid) << "a NUL does not end the address";
    // A 300-digit value is not valid.
    EXPECT_EQ(evaluateGetIp("201 :: <PublicIP>" + std::string(300, '1') + "</PublicIP>").outcome,
              GetIpOutcome::NotValid);
}

// Callers trim the reply before evaluating it, so blank lines around an otherwise good answer
// still yield the address.
TEST(GetIpEvaluation, BlankLinesAroundTheReplyAreTrimmedFirst) {
    const std::string reply = trimmedReply("\r\n\r\n201 :: <PublicIP>203.0.113.7</PublicIP>\r\n\r\n");
    const GetIpResult result = evaluateGetIp(reply);
    EXPECT_EQ(result.outcome, GetIpOutcome::Answered);
    EXPECT_EQ(result.text, "203.0.113.7");
}

struct UpdateIpRow {
    const char* reply;
    UpdateIpOutcome outcome;
};

TEST(UpdateIpEvaluation, ClassifiesRepliesAgainstTheReportedAddress) {
    const UpdateIpRow rows[] = {
        {"202 :: <PublicIP>203.0.113.7</PublicIP>", UpdateIpOutcome::Confirmed},
        {"301 ::<PublicIP>203.0.113.7</PublicIP>", UpdateIpOutcome::Confirmed},
        {"202 :: <PublicIP>203.0.113.8</PublicIP>", UpdateIpOutcome::Mismatch},
        {"202 :: <PublicIP>2001:db8::8</PublicIP>", UpdateIpOutcome::Mismatch},
        {"202 :: <PublicIP></PublicIP>", UpdateIpOutcome::NotValid},
        {"202 :: </PublicIP>203.0.113.7<PublicIP>", UpdateIpOutcome::NotValid},
        {"202 :: <PublicIP>203.0.113.7\r\nLOG: forged</PublicIP>", UpdateIpOutcome::NotValid},
        {"202 :: <PublicIP><b>203.0.113.7</b></PublicIP>", UpdateIpOutcome::NotValid},
        {"202 :: <PublicIP>203.0.113.7", UpdateIpOutcome::NotValid},
        {"202 :: recorded", UpdateIpOutcome::NotValid},
        {"201 :: <PublicIP>203.0.113.7</PublicIP>", UpdateIpOutcome::Refused},
        {"", UpdateIpOutcome::Refused},
    };
    for (const auto& row : rows)
        EXPECT_EQ(to_string(evaluateUpdateIp(row.reply, "203.0.113.7").outcome), to_string(row.outcome))
            << row.reply;
    EXPECT_EQ(evaluateUpdateIp("500 :: busy", "x").text, "500 :: busy")
        << "a refusal keeps the reply for the log";
}

// The values go into the command as given, with no URL encoding, so the space in "HOST 1" stays;
// updateip always adds version 1.00.043.
TEST(IpCommandText, IsAppendedAsItStands) {
    EXPECT_EQ(getIpCommandText("Ab_12cD9xZ"), "&command=getip&accesskey=Ab_12cD9xZ");
    EXPECT_EQ(updateIpCommandText("192.168.1.20", "HOST 1"),
              "&command=updateip&localip=192.168.1.20&licenseid=HOST 1&version=1.00.043");
}

struct LoadRow {
    const char* reply;
    ServerAccountList accounts;
};

// Records come out in reply order. A name without a following password yields nothing, a password
// seen first pairs with the next name, and a later password reuses the last name, as the
// {"a","p"},{"a","q"} row shows.
TEST(LoadReplyParser, ReadsRecordsInReplyOrder) {
    const LoadRow rows[] = {
        {"203 :: <Name>ann</Name><Pass>a1</Pass> <Name>bob</Name><Pass>b 2</Pass>",
         {{"ann", "a1"}, {"bob", "b 2"}}},
        {"203 ::", {}},
        {"<Name>ann</Name>", {}},
        {"<Pass>p</Pass><Name>n</Name>", {{"n", "p"}}},
        {"<Name>a</Name><Pass>1</Pass>junk<Name>b</Name>", {{"a", "1"}}},
        {"<Pass>p</Pass>x<Name>a</Name><Pass>q</Pass><Name>b</Name>", {{"a", "p"}, {"a", "q"}}},
        {"</Name><Name>x</Name><Pass>p</Pass>", {{"", "p"}}},
        {"<Name></Name><Pass></Pass>", {{"", ""}}},
    };
    for (const auto& row : rows)
        EXPECT_EQ(parseServerAccounts(row.reply), row.accounts) << row.reply;
}

// A reply as long as a transfer takes, full of closing tags before one record at its end:
// each record read used to search the whole rest of the reply again, and this one held the
// main thread for minutes. Read in one pass, it takes milliseconds; the bound leaves room for
// a busy machine.
TEST(LoadReplyParser, ReadsAHostileReplyInOnePass) {
    const std::string record = "<Name>x</Name><Pass>p</Pass>", close = "</Pass>";
    // As many closing tags as fit, so the whole reply is no longer than
    // CurlTransfer::maxReplySize.
    const std::size_t closes = (CurlTransfer::maxReplySize - record.size()) / close.size();
    std::string reply;
    for (std::size_t i = 0; i < closes; ++i)
        reply += close;
    reply += record;
    const auto start = std::chrono::steady_clock::now();
    const ServerAccountList accounts = parseServerAccounts(reply);
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(10));
    // Every closing tag before the record closes a record of that name with an empty password.
    ASSERT_EQ(accounts.size(), closes + 1);
    // The first record already takes the name x that only appears in the record at the end.
    EXPECT_EQ(accounts.front(), (ServerAccount{"x", ""}));
    EXPECT_EQ(accounts.back(), (ServerAccount{"x", "p"}));
}

} // namespace
} // namespace sentrovel
