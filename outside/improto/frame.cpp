/*
 * Encodes messages as length-prefixed frames and cuts a byte stream back into messages. On the way
 * out BodySize measures the body and checks the limits, then AppendBody writes without checking
 * again. On the way in, Next and FeedAndHandle both rely on Take, which checks the length and
 * calls DecodeBody. Unconsumed bytes lie in buffer_ from offset_ on, and a refused frame sets
 * failed_, after which the decoder accepts nothing more.
 */
#include "outside/improto/frame.h"

#include <algorithm>
#include <charconv>
#include <limits>
#include <tuple>

namespace improto {

namespace {

// Highest byte first whatever the machine's own order: 258 is written as 0, 0, 1, 2.
void PutU32(std::string* out, uint32_t v) {
    char b[4] = {static_cast<char>(v >> 24), static_cast<char>(v >> 16), static_cast<char>(v >> 8),
                 static_cast<char>(v)};
    out->append(b, 4);
}

void PutU16(std::string* out, uint16_t v) {
    char b[2] = {static_cast<char>(v >> 8), static_cast<char>(v)};
    out->append(b, 2);
}

uint32_t GetU32(const char* p) {
    // Read as unsigned, since a plain char of 0x80 or more may be negative and would spoil the
    // higher bits.
    const auto* u = reinterpret_cast<const unsigned char*>(p);
    return (uint32_t{u[0]} << 24) | (uint32_t{u[1]} << 16) | (uint32_t{u[2]} << 8) | uint32_t{u[3]};
}

uint16_t GetU16(const char* p) {
    const auto* u = reinterpret_cast<const unsigned char*>(p);
    return static_cast<uint16_t>((u[0] << 8) | u[1]);
}

}  // namespace

Message& Message::Add(std::string_view name, std::string_view value) {
    fields_.emplace_back(std::piecewise_construct, std::forward_as_tuple(name), std::forward_as_tuple(value));
    return *this;
}

Message& Message::AddInt(std::string_view name, int64_t value) { return Add(name, std::to_string(value)); }

Message& Message::AddRecord(std::string_view name, const Message& record) {
    std::string body;
    EncodeBody(record, &body);
    return Add(name, body);
}

bool Message::Has(std::string_view name) const {
    for (const auto& f : fields_)
        if (f.first == name) return true;
    return false;
}

std::string Message::Text(std::string_view name, std::string_view fallback) const {
    return std::string(TextView(name, fallback));
}

std::string_view Message::TextView(std::string_view name, std::string_view fallback) const {
    for (const auto& f : fields_)
        if (f.first == name) return f.second;
    return fallback;
}

bool Message::GetInt(std::string_view name, int64_t* out) const {
    for (const auto& f : fields_) {
        if (f.first != name) continue;
        int64_t value = 0;
        const char* begin = f.second.data();
        const char* end = begin + f.second.size();
        auto [ptr, ec] = std::from_chars(begin, end, value);
        // The number must fill the whole value: "12x" stops before the end and is refused, as is
        // an empty value. Only the first field of the name is tried, even if a later one would
        // parse.
        if (ec != std::errc() || ptr != end || begin == end) return false;
        *out = value;
        return true;
    }
    return false;
}

int Message::Int(std::string_view name, int fallback) const {
    int64_t value = 0;
    // A value such as 3000000000 fits 64 bits but not an int, and gives the fallback rather than a
    // cut-off number.
    if (!GetInt(name, &value) || value < std::numeric_limits<int>::min() || value > std::numeric_limits<int>::max())
        return fallback;
    return static_cast<int>(value);
}

std::vector<std::string_view> Message::All(std::string_view name) const {
    // The views point into the message's own fields, so they are good only while it is unchanged
    // and alive.
    std::vector<std::string_view> values;
    for (const auto& f : fields_)
        if (f.first == name) values.emplace_back(f.second);
    return values;
}

std::vector<Message> Message::Records(std::string_view name) const {
    std::vector<Message> records;
    for (const auto& f : fields_) {
        if (f.first != name) continue;
        Message record;
        if (DecodeBody(f.second, &record)) records.push_back(std::move(record));
    }
    return records;
}

namespace {

// The body's bytes, or 0 when it would break a limit.
size_t BodySize(const Message& message) {
    const auto& fields = message.Fields();
    // 0 can stand for failure because even a body without fields takes 4 bytes, for the type and
    // the count.
    if (fields.size() > kMaxFields) return 0;
    size_t total = 4;
    for (const auto& f : fields) {
        if (f.first.empty() || f.first.size() > kMaxFieldNameBytes) return 0;
        if (f.second.size() > std::numeric_limits<uint32_t>::max()) return 0;
        // A field "id" with value "7" adds 1 + 2 + 4 + 1 = 8, so a body holding just that is 12
        // bytes.
        total += 1 + f.first.size() + 4 + f.second.size();
    }
    return total;
}

// Call only after BodySize has accepted the message: its limits are what keep the narrowing casts
// of count and lengths from losing bits.
void AppendBody(const Message& message, std::string* out) {
    const auto& fields = message.Fields();
    PutU16(out, message.Type());
    PutU16(out, static_cast<uint16_t>(fields.size()));
    for (const auto& f : fields) {
        out->push_back(static_cast<char>(f.first.size()));
        out->append(f.first);
        PutU32(out, static_cast<uint32_t>(f.second.size()));
        out->append(f.second);
    }
}

}  // namespace

bool EncodeBody(const Message& message, std::string* out) {
    const size_t total = BodySize(message);
    if (total == 0) return false;
    std::string body;
    body.reserve(total);
    AppendBody(message, &body);
    *out = std::move(body);
    return true;
}

// Walks the body with `pos`, which never passes the end, so each subtraction from the size cannot
// wrap. `out` is replaced only once everything has parsed.
bool DecodeBody(std::string_view body, Message* out) {
    if (body.size() < 4) return false;
    Message message(GetU16(body.data()));
    const size_t count = GetU16(body.data() + 2);
    // Room for the fields at once; a field takes at least 6 bytes, so a lying count reserves
    // no more than its bytes could hold.
    message.Reserve(std::min(count, (body.size() - 4) / 6));
    size_t pos = 4;
    for (size_t i = 0; i < count; ++i) {
        if (body.size() - pos < 1) return false;
        const size_t nameLen = static_cast<unsigned char>(body[pos]);
        ++pos;
        // The extra 4 covers the value length behind the name, so GetU32 below stays within the
        // body.
        if (nameLen == 0 || nameLen > kMaxFieldNameBytes || body.size() - pos < nameLen + 4) return false;
        std::string_view name = body.substr(pos, nameLen);
        pos += nameLen;
        const size_t valueLen = GetU32(body.data() + pos);
        pos += 4;
        if (body.size() - pos < valueLen) return false;
        message.Add(name, body.substr(pos, valueLen));
        pos += valueLen;
    }
    if (pos != body.size()) return false;  // trailing bytes: not a frame we wrote
    *out = std::move(message);
    return true;
}

bool EncodeFrame(const Message& message, std::string* out, size_t maxBody) {
    // Written in place behind its length: no body of its own to copy for every frame sent.
    const size_t total = BodySize(message);
    // `maxBody` limits the body without its 4 header bytes. On refusal `out` keeps its old
    // content.
    if (total == 0 || total > maxBody) return false;
    out->clear();
    out->reserve(kFrameHeaderBytes + total);
    PutU32(out, static_cast<uint32_t>(total));
    AppendBody(message, out);
    return true;
}

void FrameDecoder::Feed(const char* data, size_t size) {
    if (failed_ || size == 0) return;
    // Drop what was consumed before growing, so a long-lived connection does not keep it.
    if (offset_ > 0 && offset_ >= buffer_.size() / 2) {
        // At least half has been consumed here, so no more bytes move than are dropped: with 100
        // held and 60 consumed, 40 move.
        buffer_.erase(0, offset_);
        offset_ = 0;
    }
    buffer_.append(data, size);
}

FrameDecoder::Result FrameDecoder::FeedAndHandle(const char* data, size_t size,
                                                 const std::function<bool(const Message&)>& handle) {
    if (failed_) return Result::Error;
    Message message;
    // Bytes already held come earlier in the stream, so reading `data` directly is right only when
    // there are none.
    if (Buffered() == 0) {
        // Nothing held back: whole frames are read where the bytes lie, only a partial one at
        // the end is kept, so a read of whole frames is not copied first.
        size_t at = 0;
        for (;;) {
            size_t used = 0;
            const Result result = Take(data + at, size - at, &message, &used);
            if (result == Result::Error) return result;
            if (result == Result::NeedMore) break;
            at += used;
            if (!handle(message)) {
                // The frame just handled is already counted in `at`, so only what follows it is
                // kept, for a later call to go on from.
                Feed(data + at, size - at);
                return Result::Message;
            }
        }
        Feed(data + at, size - at);
        return Result::NeedMore;
    }
    Feed(data, size);
    for (;;) {
        const Result result = Next(&message);
        if (result != Result::Message) return result;
        if (!handle(message)) return Result::Message;
    }
}

FrameDecoder::Result FrameDecoder::Take(const char* data, size_t available, Message* out, size_t* used) {
    if (available < kFrameHeaderBytes) return Result::NeedMore;
    const size_t length = GetU32(data);
    // Refused before its bytes arrive, so an announced giant costs no memory.
    if (length > maxBody_) return Fail("frame larger than allowed");
    // Subtracting the header, known to be there, avoids a sum that could overflow.
    if (available - kFrameHeaderBytes < length) return Result::NeedMore;
    if (!DecodeBody(std::string_view(data + kFrameHeaderBytes, length), out)) return Fail("malformed frame");
    *used = kFrameHeaderBytes + length;
    return Result::Message;
}

FrameDecoder::Result FrameDecoder::Next(Message* out) {
    if (failed_) return Result::Error;
    size_t used = 0;
    const Result result = Take(buffer_.data() + offset_, buffer_.size() - offset_, out, &used);
    if (result != Result::Message) return result;
    // Moving the offset instead of erasing lets many small frames be read without shifting the
    // rest each time.
    offset_ += used;
    if (offset_ == buffer_.size()) {
        buffer_.clear();
        offset_ = 0;
    }
    return Result::Message;
}

FrameDecoder::Result FrameDecoder::Fail(const char* why) {
    failed_ = true;
    error_ = why;
    buffer_.clear();
    offset_ = 0;
    return Result::Error;
}

}  // namespace improto
