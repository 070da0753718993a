// Frames of the IM protocol: a 4-byte big-endian body length, then the body: a 2-byte type, a
// 2-byte field count and the fields, each a 1-byte name length, the name, a 4-byte value length
// and the value (binary-safe). Names may repeat; a value may itself be an encoded body, which is
// how lists of records travel.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace improto {

// Largest body a frame may carry. A buddy list is sent in several frames to stay below it.
constexpr size_t kMaxFrameBytes = 1u << 20;
constexpr size_t kFrameHeaderBytes = 4;
constexpr size_t kMaxFieldNameBytes = 64;
constexpr size_t kMaxFields = 0xFFFF;

class Message {
public:
    using Field = std::pair<std::string, std::string>;

    Message() = default;
    explicit Message(uint16_t type) : type_(type) {}

    uint16_t Type() const { return type_; }
    void SetType(uint16_t type) { type_ = type; }

    // Appends a field; a name may be given several times.
    Message& Add(std::string_view name, std::string_view value);
    Message& AddInt(std::string_view name, int64_t value);
    // A nested record.
    Message& AddRecord(std::string_view name, const Message& record);
    // Room for `count` fields, so that adding them does not move the ones before.
    void Reserve(size_t count) { fields_.reserve(count); }

    bool Has(std::string_view name) const;
    // The first field of that name; `fallback` when there is none.
    std::string Text(std::string_view name, std::string_view fallback = {}) const;
    // The same without a copy; valid while the message is neither changed nor gone.
    std::string_view TextView(std::string_view name, std::string_view fallback = {}) const;
    // False when the field is missing or not a decimal integer in range; `out` is then untouched.
    bool GetInt(std::string_view name, int64_t* out) const;
    int Int(std::string_view name, int fallback = 0) const;
    // Every field of that name, in order.
    std::vector<std::string_view> All(std::string_view name) const;
    // Every field of that name decoded as a record; malformed ones are skipped.
    std::vector<Message> Records(std::string_view name) const;

    const std::vector<Field>& Fields() const { return fields_; }

private:
    uint16_t type_ = 0;
    std::vector<Field> fields_;
};

// The body alone (no length prefix); false when it would break a limit.
bool EncodeBody(const Message& message, std::string* out);
// False for a truncated, overlong or otherwise malformed body.
bool DecodeBody(std::string_view body, Message* out);
// A whole frame, ready to write; false when the body would exceed `maxBody`.
bool EncodeFrame(const Message& message, std::string* out, size_t maxBody = kMaxFrameBytes);

// Cuts a byte stream into messages, whatever the reads' boundaries. Once it has refused a
// frame it stays failed: the connection cannot be resynchronised and must end.
class FrameDecoder {
public:
    enum class Result { Message, NeedMore, Error };

    explicit FrameDecoder(size_t maxBody = kMaxFrameBytes) : maxBody_(maxBody) {}

    void Feed(const char* data, size_t size);
    Result Next(Message* out);
    // Feeds the bytes and hands every whole message to `handle`, in order. Error at a bad frame;
    // Message when `handle` returned false (the rest stays buffered); NeedMore when all went.
    Result FeedAndHandle(const char* data, size_t size, const std::function<bool(const Message&)>& handle);
    bool Failed() const { return failed_; }
    const std::string& Error() const { return error_; }
    size_t Buffered() const { return buffer_.size() - offset_; }

private:
    Result Fail(const char* why);
    // One whole frame at the start of `data`, and in `used` the bytes it took.
    Result Take(const char* data, size_t available, Message* out, size_t* used);

    size_t maxBody_;
    std::string buffer_;
    size_t offset_ = 0;
    bool failed_ = false;
    std::string error_;
};

}  // namespace improto
