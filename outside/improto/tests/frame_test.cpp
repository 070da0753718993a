/*
 * Checks the framed message format in both directions: EncodeFrame turns a Message into bytes, and
 * FrameDecoder takes those bytes in reads of varying size and hands messages back through Next or
 * a FeedAndHandle handler. A decoder carries unread bytes and its failed state from call to call,
 * so each scenario starts with a fresh one. Valid frames come from the Frame helper, while
 * malformed ones are laid out byte by byte. The last test covers the strict reading of integers
 * from text fields.
 */
#include <gtest/gtest.h>

#include <string>

#include "outside/improto/catalogue.h"
#include "outside/improto/frame.h"

namespace improto {
namespace {

std::string Frame(const Message& m) {
    std::string frame;
    EXPECT_TRUE(EncodeFrame(m, &frame));
    return frame;
}

TEST(ImFrame, FieldsRoundTripBinarySafeWithRepeatsAndRecords) {
    UserRecord user;
    user.id = 42;
    user.name = "张三";
    user.online = true;
    Message m(kFriends);
    // The explicit length of 4 keeps the embedded NUL and the 0xFF byte; built from the bare
    // literal, the string would end after "a". The two "k" fields must both survive, in the order
    // they were added.
    m.Add("blob", std::string("a\0b\xff", 4)).Add("k", "1").Add("k", "2").AddRecord("user", user.ToMessage());

    FrameDecoder decoder;
    const std::string frame = Frame(m);
    decoder.Feed(frame.data(), frame.size());
    Message out;
    ASSERT_EQ(decoder.Next(&out), FrameDecoder::Result::Message);
    EXPECT_EQ(out.Type(), kFriends);
    EXPECT_EQ(out.Text("blob"), std::string("a\0b\xff", 4));
    ASSERT_EQ(out.All("k").size(), 2u);
    EXPECT_EQ(out.All("k")[1], "2");
    const auto records = out.Records("user");
    ASSERT_EQ(records.size(), 1u);
    const UserRecord back = UserRecord::FromMessage(records[0]);
    EXPECT_EQ(back.id, 42);
    EXPECT_EQ(back.name, "张三");
    EXPECT_TRUE(back.online);
    EXPECT_EQ(decoder.Next(&out), FrameDecoder::Result::NeedMore);
}

TEST(ImFrame, DecoderFollowsSplitAndMergedReads) {
    std::string stream;
    // Text lengths run from 0 to 343 bytes in steps of 7, so a frame that is lost, repeated or cut
    // shows up as a wrong "to" or a wrong size.
    for (int i = 0; i < 50; ++i) stream += Frame(Message(kText).AddInt("to", i).Add("text", std::string(i * 7, 'x')));
    // One byte at a time, then everything in one read.
    for (size_t step : {size_t{1}, stream.size()}) {
        FrameDecoder decoder;
        int seen = 0;
        for (size_t pos = 0; pos < stream.size(); pos += step) {
            decoder.Feed(stream.data() + pos, std::min(step, stream.size() - pos));
            Message m;
            // One read may complete no frame or many, so Next is called until it stops returning
            // Message. An Error also ends the loop and then shows as a count below 50.
            while (decoder.Next(&m) == FrameDecoder::Result::Message) {
                EXPECT_EQ(m.Int("to"), seen);
                EXPECT_EQ(m.Text("text").size(), static_cast<size_t>(seen * 7));
                ++seen;
            }
        }
        EXPECT_EQ(seen, 50) << "step " << step;
        EXPECT_EQ(decoder.Buffered(), 0u);
    }
}

// Reads that end inside a frame, on its boundary or after several; a handler that stops keeps
// the rest for later; a bad frame met in the middle of a read fails the stream.
TEST(ImFrame, FeedAndHandleKeepsWhatItHasNotHandled) {
    std::string stream;
    for (int i = 0; i < 50; ++i) stream += Frame(Message(kText).AddInt("to", i).Add("text", std::string(i * 7, 'x')));
    // The first frame has empty text, so a step of exactly this size makes the first read end on a
    // frame boundary.
    const size_t firstFrame = Frame(Message(kText).AddInt("to", 0).Add("text", "")).size();
    for (size_t step : {size_t{1}, size_t{5}, firstFrame, size_t{37}, stream.size()}) {
        for (const int stopEvery : {0, 3}) {
            FrameDecoder decoder;
            int seen = 0;
            const auto handle = [&](const Message& m) {
                EXPECT_EQ(m.Int("to"), seen);
                EXPECT_EQ(m.TextView("text").size(), static_cast<size_t>(seen * 7));
                ++seen;
                // False stops the decoder after the current message. With stopEvery 3 that happens
                // after messages 3, 6 and so on up to 48; 0 never stops, and is tested first to
                // avoid a modulo by zero.
                return stopEvery == 0 || seen % stopEvery != 0;
            };
            for (size_t pos = 0; pos < stream.size(); pos += step) {
                auto result = decoder.FeedAndHandle(stream.data() + pos, std::min(step, stream.size() - pos), handle);
                // Stopped: what it kept is handed on before the next read comes.
                while (result == FrameDecoder::Result::Message) result = decoder.FeedAndHandle(nullptr, 0, handle);
                ASSERT_EQ(result, FrameDecoder::Result::NeedMore) << "step " << step;
            }
            EXPECT_EQ(seen, 50) << "step " << step << ", stop every " << stopEvery;
            EXPECT_EQ(decoder.Buffered(), 0u);
        }
    }

    std::string bad = Frame(Message(kText).AddInt("to", 1));
    bad += std::string("\0\0\0\x02\0\x01", 6);  // a body of two bytes: shorter than its header
    bad += Frame(Message(kText).AddInt("to", 2));
    FrameDecoder decoder;
    int seen = 0;
    // The comma expression counts the message and returns true, so only the bad frame can end the
    // run. The good frame behind it is never handed over, which leaves seen at 1.
    EXPECT_EQ(decoder.FeedAndHandle(bad.data(), bad.size(), [&](const Message&) { return ++seen, true; }),
              FrameDecoder::Result::Error);
    EXPECT_EQ(seen, 1);
    EXPECT_TRUE(decoder.Failed());
}

TEST(ImFrame, OversizedFrameIsRefusedFromItsHeader) {
    FrameDecoder decoder(1024);
    const char header[4] = {0x00, 0x00, 0x04, 0x01};  // 1025 bytes announced
    // Only the length prefix is fed: the refusal must not wait for the body. 0x0401 is 1025, one
    // more than the limit of 1024.
    decoder.Feed(header, 4);
    Message m;
    EXPECT_EQ(decoder.Next(&m), FrameDecoder::Result::Error);
    EXPECT_TRUE(decoder.Failed());
    // It stays failed: the stream cannot be resynchronised.
    const std::string good = Frame(Message(kSignOut));
    decoder.Feed(good.data(), good.size());
    EXPECT_EQ(decoder.Next(&m), FrameDecoder::Result::Error);

    std::string frame;
    EXPECT_FALSE(EncodeFrame(Message(kText).Add("text", std::string(2048, 'x')), &frame, 1024));
}

TEST(ImFrame, MalformedBodiesAreRefused) {
    struct Case {
        const char* what;
        std::string body;
    };
    // A body is a two-byte type and a two-byte field count, then per field a one-byte name length,
    // the name, a four-byte value length and the value. "value past the end" announces 9 value
    // bytes but carries 2.
    const Case cases[] = {
        {"short body", std::string("\x00\x0c", 2)},
        {"count beyond fields", std::string("\x00\x0c\x00\x01", 4)},
        {"empty name", std::string("\x00\x0c\x00\x01\x00\x00\x00\x00\x00", 9)},
        {"value past the end", std::string("\x00\x0c\x00\x01\x01k\x00\x00\x00\x09xy", 12)},
        {"trailing bytes", std::string("\x00\x0c\x00\x00zz", 6)},
    };
    for (const auto& c : cases) {
        std::string frame;
        const uint32_t n = static_cast<uint32_t>(c.body.size());
        // The length prefix is big-endian and counts the body only: a 12-byte body gives 00 00 00
        // 0C.
        frame.push_back(static_cast<char>(n >> 24));
        frame.push_back(static_cast<char>(n >> 16));
        frame.push_back(static_cast<char>(n >> 8));
        frame.push_back(static_cast<char>(n));
        frame += c.body;
        FrameDecoder decoder;
        decoder.Feed(frame.data(), frame.size());
        Message m;
        EXPECT_EQ(decoder.Next(&m), FrameDecoder::Result::Error) << c.what;
    }
}

TEST(ImFrame, IntegersAreStrict) {
    Message m;
    m.Add("a", "12").Add("b", "12x").Add("c", "").Add("d", "-7").Add("e", "99999999999");
    int64_t v = 5;
    EXPECT_TRUE(m.GetInt("a", &v));
    EXPECT_EQ(v, 12);
    // Set to a known value again, so that the check after the three failures proves GetInt leaves
    // its output alone when it returns false.
    v = 5;
    EXPECT_FALSE(m.GetInt("b", &v));
    EXPECT_FALSE(m.GetInt("c", &v));
    EXPECT_FALSE(m.GetInt("missing", &v));
    EXPECT_EQ(v, 5);
    EXPECT_EQ(m.Int("d"), -7);
    // The number fits in 64 bits but not in int, so Int gives the fallback passed to it.
    EXPECT_EQ(m.Int("e", -1), -1);  // out of int range
}

}  // namespace
}  // namespace improto
