// Where a chunked HTTP body ends, followed as its bytes come: the host reads request bodies
// with it (the bytes after one body are the next request's), the diagnosis' look at a site its
// replies (a site that keeps the connection open after its reply has still answered whole).
#pragma once

#include <algorithm>
#include <cctype>
#include <cstddef>
#include <cstdint>

namespace services {

class ChunkScan {
public:
    // Whole, or broken (a size that is no number, a chunk without its line end).
    bool Ended() const { return state_ == kDone || state_ == kBad; }
    bool Whole() const { return state_ == kDone; }
    // How many of these bytes belong to the body (all of them until its end).
    size_t Feed(const char* data, size_t size) {
        size_t i = 0;
        while (i < size && !Ended()) {
            const char c = data[i];
            switch (state_) {
                case kSize:
                    if (std::isxdigit(static_cast<unsigned char>(c))) {
                        if (left_ >> 56) {
                            state_ = kBad;
                            break;
                        }
                        left_ = left_ * 16 + static_cast<uint64_t>(std::isdigit(static_cast<unsigned char>(c))
                                                                       ? c - '0'
                                                                       : std::tolower(static_cast<unsigned char>(c)) - 'a' + 10);
                        digits_ = true;
                    } else if (c == ';' || c == ' ' || c == '\t') {
                        state_ = kExtension;
                    } else if (c == '\r') {
                        state_ = kSizeLf;
                    } else if (c == '\n') {
                        SizeEnded();
                    } else {
                        state_ = kBad;
                    }
                    break;
                case kExtension:
                    if (c == '\r') state_ = kSizeLf;
                    else if (c == '\n') SizeEnded();
                    break;
                case kSizeLf:
                    if (c == '\n') SizeEnded();
                    else state_ = kBad;
                    break;
                case kData: {
                    const size_t take = static_cast<size_t>(std::min<uint64_t>(left_, size - i));
                    left_ -= take;
                    i += take;
                    if (left_ == 0) state_ = kDataCr;
                    continue;
                }
                case kDataCr:
                    if (c == '\r') state_ = kDataLf;
                    else if (c == '\n') NextSize();
                    else state_ = kBad;
                    break;
                case kDataLf:
                    if (c == '\n') NextSize();
                    else state_ = kBad;
                    break;
                case kTrailer:
                    if (c == '\n') {
                        if (lineBytes_ == 0) state_ = kDone;
                        lineBytes_ = 0;
                    } else if (c != '\r') {
                        ++lineBytes_;
                    }
                    break;
                default: break;
            }
            ++i;
        }
        return i;
    }

private:
    enum State { kSize, kExtension, kSizeLf, kData, kDataCr, kDataLf, kTrailer, kDone, kBad };
    void SizeEnded() {
        if (!digits_) state_ = kBad;
        else if (left_ == 0) state_ = kTrailer, lineBytes_ = 0;
        else state_ = kData;
    }
    void NextSize() {
        state_ = kSize;
        left_ = 0;
        digits_ = false;
    }
    State state_ = kSize;
    uint64_t left_ = 0;
    bool digits_ = false;
    size_t lineBytes_ = 0;
};

}  // namespace services
