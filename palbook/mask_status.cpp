/*
 * Builds the command text that carries a mask status, reads the status back out, and decides by
 * send time whether a friend's status still counts. Parsing and the time check are separate steps:
 * ParseMaskStatus yields a number only, and the caller brings friend and time to Accept.
 */
#include "palbook/mask_status.h"

#include <cstdio>
#include <cstdlib>

namespace palbook {

namespace {

// The text between <name> and </name> inside `text` from `from`; npos when missing.
bool Element(const std::string& text, const char* name, size_t from, size_t* begin, size_t* end) {
    // The tag must match exactly; one with attributes or inner spaces is not found.
    const std::string open = std::string("<") + name + ">";
    const std::string close = std::string("</") + name + ">";
    const size_t b = text.find(open, from);
    if (b == std::string::npos) return false;
    const size_t e = text.find(close, b + open.size());
    if (e == std::string::npos) return false;
    *begin = b + open.size();
    *end = e;
    return true;
}

}  // namespace

std::string MaskStatusCommand(int type, int status) {
    char text[10240] = {};
    std::snprintf(text, sizeof(text),
                  "%s\r\n%s\r\n%s\r\n<type>%d</type>\r\n<param_msg>\r\n<mask_status>%d</mask_status>\r\n</param_msg>\r\n%s"
                  "\r\n%s",
                  "<?xml version=\"1.0\" encoding=\"UTF-8\"?>", "<lmr>", "<command>", type, status, "</command>",
                  "</lmr>");
    return text;
}

bool ParseMaskStatus(const std::string& text, int* status) {
    size_t cb = 0, ce = 0, pb = 0, pe = 0, mb = 0, me = 0;
    // Each search runs inside the text cut out by the one before, so a mask_status outside
    // param_msg does not count.
    if (!Element(text, "command", 0, &cb, &ce)) return false;
    const std::string command = text.substr(cb, ce - cb);
    if (!Element(command, "param_msg", 0, &pb, &pe)) return false;
    const std::string param = command.substr(pb, pe - pb);
    if (!Element(param, "mask_status", 0, &mb, &me)) return false;
    const std::string value = param.substr(mb, me - mb);
    char* stop = nullptr;
    const long parsed = std::strtol(value.c_str(), &stop, 10);
    // No digits at all is a failure and leaves *status untouched; "4x" still gives 4.
    if (stop == value.c_str()) return false;
    *status = static_cast<int>(parsed);
    return true;
}

bool TMaskStatusTimes::Accept(int friendId, int time) {
    auto [it, added] = times_.emplace(friendId, time);
    if (added) return true;
    // Equal times pass: after 100, a status of 90 is dropped and another of 100 is applied.
    if (time < it->second) return false;
    it->second = time;
    return true;
}

}  // namespace palbook
