#include "poster/http_get.h"

#include <curl/curl.h>

#include "platform/base/codepage.h"
#include "platform/net/http_client.h"
#include "poster/poster_text.h"

namespace poster {

namespace {

// Anything bigger is not a page a site script cuts a value out of.
constexpr size_t kMaxReply = 16u << 20;

}  // namespace

THttpGet::THttpGet() : cookies_(std::make_shared<platform::net::CookieJar>()) {}

THttpGet::~THttpGet() = default;

const std::string& THttpGet::ValueCr() {
    static const std::string marker = "<-!-@value-cr-7c1e@-!->";
    return marker;
}

const std::string& THttpGet::ValueLf() {
    static const std::string marker = "<-!-@value-lf-3a9d@-!->";
    return marker;
}

std::string THttpGet::EncodeForm(std::string_view body, bool utf8) {
    std::string form;
    size_t at = 0;
    while (at <= body.size()) {
        size_t end = body.find_first_of("\r\n", at);
        if (end == std::string_view::npos) end = body.size();
        std::string line(body.substr(at, end - at));
        at = end + 1;
        if (end < body.size() && body[end] == '\r' && at < body.size() && body[at] == '\n') ++at;
        if (line.empty()) {
            if (end >= body.size()) break;
            continue;
        }
        line = ReplaceAll(ReplaceAll(line, ValueCr(), "\r"), ValueLf(), "\n");
        if (utf8) line = platform::Cp936ToUtf8(line);
        const size_t eq = line.find('=');
        if (!form.empty()) form += '&';
        if (eq == std::string::npos) {
            form += PercentEncode(line);
        } else {
            form += PercentEncode(std::string_view(line).substr(0, eq));
            form += '=';
            form += PercentEncode(std::string_view(line).substr(eq + 1));
        }
        if (end >= body.size()) break;
    }
    return form;
}

std::string THttpGet::FromWire(const std::string& body) const {
    return utf8_ ? platform::Utf8ToCp936(body) : body;
}

bool THttpGet::Send(const std::string& address, bool post, const std::string& form, std::string* body) {
    lastStatus_ = 0;
    lastSent_ = false;
    lastAnswered_ = false;
    lastError_ = 0;
    if (offline_) return false;
    platform::net::HttpRequest request;
    request.url = address;
    request.post = post;
    request.body = form;
    request.followRedirects = false;
    request.readTimeoutMs = readTimeoutMs_;
    request.totalTimeoutMs = totalTimeoutMs_;
    request.cookies = cookies_;
    request.caFile = caFile_;
    request.progress = progress_;
    request.cancelled = cancelled_;
    if (post) request.answerOnceSentMs = kAnswerAfterCancelMs;
    request.headers.push_back("User-Agent: " + userAgent_);
    if (!referer_.empty()) request.headers.push_back("Referer: " + referer_);
    if (post) request.headers.emplace_back("Content-Type: application/x-www-form-urlencoded");
    // A header value must not carry a line break of the script's making.
    for (std::string& h : request.headers) {
        for (char& c : h) {
            if (c == '\r' || c == '\n') c = ' ';
        }
    }

    // On this thread: the caller waits for the reply anyway, and every hand-over between
    // threads costs a scheduling delay on a busy machine.
    platform::net::HttpResponse response;
    if (!platform::net::HttpTransfer::Perform(request, &response, body, kMaxReply, &lastError_, &lastSent_))
        return false;
    lastStatus_ = response.status;
    // A body past kMaxReply was read to its end and dropped: only a shorter one can fall short.
    const bool cutShort = response.hasContentLength && body->size() < response.contentLength && body->size() < kMaxReply;
    lastAnswered_ = lastError_ == 0 && !cutShort;
    return true;
}

std::string THttpGet::LastFailure() const {
    if (offline_) return "无法连接站点";
    if (lastError_ == CURLE_ABORTED_BY_CALLBACK) return "已取消";
    if (lastError_ == CURLE_FAILED_INIT) return "地址无效，请求没有发出";
    if (lastStatus_ == 0) {
        if (!lastSent_) return "无法连接站点";
        if (lastError_ == CURLE_OPERATION_TIMEDOUT) return "站点没有及时应答";
        return "连接中断，站点没有应答";
    }
    if (!lastAnswered_) {
        if (lastError_ == CURLE_OPERATION_TIMEDOUT) return "站点的应答没有及时结束";
        return "站点的应答不完整";
    }
    if (lastStatus_ < 200 || lastStatus_ >= 300) return "站点应答 HTTP " + std::to_string(lastStatus_);
    return {};
}

std::string THttpGet::Get(const std::string& address) {
    std::string body;
    if (!Send(address, false, std::string(), &body)) return {};
    if (lastStatus_ < 200 || lastStatus_ >= 300) return {};
    return FromWire(body);
}

void THttpGet::GetStream(const std::string& address, std::string& stream) {
    std::string body;
    Send(address, false, std::string(), &body);
    stream += body;
}

std::string THttpGet::Post(const std::string& address, const std::string& body, int) {
    std::string reply;
    Send(address, true, EncodeForm(body, utf8_), &reply);
    return FromWire(reply);
}

}  // namespace poster
