#include "programs/freshen/move_log.h"

#include "corekit/markup.h"
#include "corekit/xml_helpers.h"
#include "programs/freshen/file_lists.h"
#include "platform/base/file_io.h"
#include "platform/base/paths.h"

namespace upgrade {

namespace {

std::string Limit(std::string text) {
    if (text.size() > 260) text.resize(260);
    return text;
}

std::string Escaped(const std::string& text) {
    return corekit::CMarkup::EscapeText(text.c_str()).GetString();
}

enum class LogText { Missing, Damaged, Read };

// The log's bytes within its bound. No XML document holds a NUL byte, and the parse of one that
// did would end there, every entry after it unseen: such a log is damaged and refused whole.
LogText ReadLogText(const UpgradePaths& paths, std::string& text) {
    if (!platform::ReadWholeFile(paths.logmoveex, text, kMaxMoveLogBytes)) return LogText::Missing;
    return text.find('\0') == std::string::npos ? LogText::Read : LogText::Damaged;
}

}  // namespace

std::string MoveLogEntry(const UpgradePaths& paths, const std::string& relative) {
    const std::string org = Limit(Cp936(paths.program + relative));
    const std::string moveex = Limit(Cp936(paths.moveex + relative));
    return "<log>\r\n<org>" + Escaped(org) + "</org>\r\n<moveex>" + Escaped(moveex) + "</moveex>\r\n<relative>" +
           Escaped(Cp936(relative)) + "</relative>\r\n</log>";
}

bool AppendMoveLog(const UpgradePaths& paths, const std::string& relative) {
    // Spliced as text, so earlier entries keep their bytes; checked as XML before it is kept.
    std::string text;
    corekit::CMarkup doc;
    // The log is kept within what kickoff reads: an entry that would pass the bound is not
    // written (the replacement stops before the file), and a log already past it is left whole.
    if (platform::FileSize(Cp936(paths.logmoveex).c_str()) > kMaxMoveLogBytes) return false;
    // A damaged log is left whole as well: entries the replay cannot see must not be written over.
    const LogText read = ReadLogText(paths, text);
    if (read == LogText::Damaged) return false;
    if (read == LogText::Missing || !doc.SetDoc(text.c_str())) text = kNewMoveLog;
    const size_t end = text.find("</lmr>");
    if (end == std::string::npos) return false;
    text = text.substr(0, end) + MoveLogEntry(paths, relative) + "</lmr>";
    if (text.size() > static_cast<size_t>(kMaxMoveLogBytes)) return false;
    if (!doc.SetDoc(text.c_str())) return false;
    // Written beside the log and renamed over it: a kill leaves the old log or the new one whole.
    return platform::WriteFileReplacing(paths.logmoveex, text.data(), text.size());
}

MoveLogRead ReadMoveLog(const UpgradePaths& paths) {
    MoveLogRead out;
    std::string text;
    const LogText read = ReadLogText(paths, text);
    out.damaged = read == LogText::Damaged;
    corekit::CMarkup doc;
    if (read != LogText::Read || !doc.SetDoc(text.c_str())) return out;
    out.loaded = true;
    if (!doc.FindElem()) return out;
    while (doc.FindChildElem("log")) {
        char relative[1024] = {};
        MkGet(&doc, "relative", relative, sizeof(relative));
        const std::optional<std::string> clean = SafeRelative(platform::ToNativePath(relative));
        if (clean)
            out.relatives.push_back(*clean);
        else
            ++out.refused;
    }
    return out;
}

}  // namespace upgrade
