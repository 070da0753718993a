// Site scripts that try to hold a worker or the process's memory, each small; a site run on one
// must fail on the limit named, not run on. `base` is the site address ("{base}" for the
// posting service's stand-in); every request of theirs goes to it.
#pragma once

#include <string>
#include <vector>

namespace poster::testing {

struct HostileScript {
    std::string name;
    std::string script;
    std::string limit;  // a part of the failure's text
};

inline std::string RepeatText(const std::string& part, int times) {
    std::string out;
    for (int i = 0; i < times; ++i) out += part;
    return out;
}

// The script around one "post" section with `para` as its body.
inline std::string ScriptAround(const std::string& base, const std::string& inner, const std::string& para) {
    return "<?xml version=\"1.0\" encoding=\"GBK\"?>\n<hostile url=\"" + base + "\" encoding=\"GBK\">" + inner +
           "<register action=\"$url$/register\"><para>" + para + "</para><done>ok</done></register>"
           "<login action=\"$url$/login\"><para>" + para + "</para><done>ok</done></login>"
           "<post action=\"$url$/post\"><para>" + para + "</para><done>ok</done></post></hostile>";
}

inline std::vector<HostileScript> HostileScripts(const std::string& base) {
    std::vector<HostileScript> scripts;
    {
        // Each variable is the one before it twice: 2^40 times 64 bytes at the end.
        std::string vars = "<var><v0>" + std::string(64, 'x') + "</v0>";
        for (int i = 1; i <= 40; ++i) {
            const std::string before = "v" + std::to_string(i - 1);
            vars += "<v" + std::to_string(i) + ">$var{" + before + "}$$var{" + before + "}$</v" + std::to_string(i) + ">";
        }
        vars += "</var>";
        // Used in order, each is found twice in the cache: no nesting, only doubling.
        std::string para = "a=";
        for (int i = 1; i <= 40; ++i) para += "$var{v" + std::to_string(i) + "}$";
        scripts.push_back({"doubling_variable", ScriptAround(base, vars, para), "超过"});
    }
    scripts.push_back({"self_calls",
                       ScriptAround(base, "<function><f type=\"plain\">" + RepeatText("$function{f}$", 4) + "</f></function>",
                                    "a=$function{f}$"),
                       "超过"});
    scripts.push_back({"deep_nesting",
                       ScriptAround(base, std::string(), "a=" + RepeatText("$md5{", 15000) + "x" + RepeatText("}$", 15000)),
                       "嵌套超过"});
    scripts.push_back({"long_sleep", ScriptAround(base, std::string(), "a=" + RepeatText("$sleep{20}$", 100)), "等待总计超过"});
    scripts.push_back({"many_requests",
                       ScriptAround(base, "<function><g type=\"html\" url=\"$url$/page\">(.*)</g></function>",
                                    "a=" + RepeatText("$function{g}$", 502)),
                       "请求超过"});
    {
        // A 2 MB value (under the value's limit) hashed again and again.
        std::string vars = "<var><w0>" + std::string(64, 'y') + "</w0>";
        for (int i = 1; i <= 15; ++i) {
            const std::string before = "w" + std::to_string(i - 1);
            vars += "<w" + std::to_string(i) + ">$var{" + before + "}$$var{" + before + "}$</w" + std::to_string(i) + ">";
        }
        vars += "</var>";
        std::string para = "a=";
        for (int i = 1; i <= 15; ++i) para += "$md5{$var{w" + std::to_string(i) + "}$}$";
        scripts.push_back({"hashing_work", ScriptAround(base, vars, para + RepeatText("$md5{$lcase{$var{w15}$}$}$", 400)),
                           "站点脚本超出限制"});
    }
    return scripts;
}

}  // namespace poster::testing
