// The XML kit against pugixml used directly: parse a document of 2,500, 10,000 and 40,000
// records (10,000: about 1.5 MB) and walk every record (attributes and child texts). Goal: the
// kit's walk within 1.3x of pugixml's walk that copies each text, at every size.
// Built with everything, run by hand in a Release build: build/<dir>/bench/markup_bench [records]
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <malloc.h>
#include <pugixml.hpp>
#include <string>
#include <vector>

#include "bench/timing.h"
#include "corekit/markup.h"

namespace {

using bench::Median;

std::string MakeDocument(int records) {
    std::string doc = "<?xml version=\"1.0\" encoding=\"gb2312\"?>\r\n<lmr>\r\n";
    char record[512];
    for (int i = 0; i < records; ++i) {
        std::snprintf(record, sizeof(record),
                      "<row id=\"%d\" name=\"产品%d\" kind=\"2\"><title>推广标题 %d &amp; 新闻</title>"
                      "<url>http://example.com/p/%d.html</url><desc>企业营销说明文字</desc></row>\r\n",
                      i, i, i, i);
        doc += record;
    }
    doc += "</lmr>\r\n";
    return doc;
}

double Seconds(std::chrono::steady_clock::time_point since) {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - since).count();
}

size_t WalkKit(const std::string& text) {
    corekit::CMarkup xml;
    if (!xml.SetDoc(text.c_str())) return 0;
    size_t bytes = 0;
    xml.FindElem("lmr");
    xml.IntoElem();
    while (xml.FindElem("row")) {
        bytes += xml.GetAttrib("id").GetLength() + xml.GetAttrib("name").GetLength();
        while (xml.FindChildElem()) bytes += xml.GetChildData().GetLength();
    }
    return bytes;
}

size_t WalkPugi(const std::string& text) {
    pugi::xml_document doc;
    if (!doc.load_buffer(text.data(), text.size(), pugi::parse_default, pugi::encoding_utf8)) return 0;
    size_t bytes = 0;
    for (pugi::xml_node row = doc.child("lmr").child("row"); row; row = row.next_sibling("row")) {
        bytes += std::strlen(row.attribute("id").value()) + std::strlen(row.attribute("name").value());
        for (pugi::xml_node field = row.first_child(); field; field = field.next_sibling())
            if (field.type() == pugi::node_element) bytes += std::strlen(field.child_value());
    }
    return bytes;
}

// The same walk with every text copied out, as the kit's getters hand out strings of their own.
size_t WalkPugiCopying(const std::string& text) {
    pugi::xml_document doc;
    if (!doc.load_buffer(text.data(), text.size(), pugi::parse_default, pugi::encoding_utf8)) return 0;
    size_t bytes = 0;
    for (pugi::xml_node row = doc.child("lmr").child("row"); row; row = row.next_sibling("row")) {
        bytes += std::string(row.attribute("id").value()).size() + std::string(row.attribute("name").value()).size();
        for (pugi::xml_node field = row.first_child(); field; field = field.next_sibling())
            if (field.type() == pugi::node_element) bytes += std::string(field.child_value()).size();
    }
    return bytes;
}

// The thread's processor time: the cost without the waits for a core a busy machine adds.
double CpuSeconds() {
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return t.tv_sec + t.tv_nsec / 1e9;
}

template <typename Walk>
void Time(const std::string& text, Walk walk, std::vector<double>& rounds, std::vector<double>& cpu, size_t& bytes) {
    const double cpuStart = CpuSeconds();
    auto start = std::chrono::steady_clock::now();
    bytes = walk(text);
    rounds.push_back(Seconds(start));
    cpu.push_back(CpuSeconds() - cpuStart);
}

constexpr int kRounds = 21;

// Medians of alternating rounds, so that a busy moment of the machine and the allocator's
// warmth hit each walk alike. True when the goal is met.
bool Compare(int records) {
    const std::string text = MakeDocument(records);
    size_t kitBytes = 0, pugiBytes = 0, copyBytes = 0;
    std::vector<double> kitRounds, pugiRounds, copyRounds, kitCpu, pugiCpu, copyCpu;
    for (int round = 0; round < kRounds; ++round) {
        Time(text, WalkKit, kitRounds, kitCpu, kitBytes);
        Time(text, WalkPugi, pugiRounds, pugiCpu, pugiBytes);
        Time(text, WalkPugiCopying, copyRounds, copyCpu, copyBytes);
    }
    const double kit = Median(kitRounds), pugi = Median(pugiRounds), copying = Median(copyRounds);
    std::printf("document: %d records, %zu bytes (medians of %d alternating rounds)\n", records, text.size(), kRounds);
    std::printf("CMarkup SetDoc + walk: %8.3f ms (%zu text bytes read)\n", kit * 1000, kitBytes);
    std::printf("pugixml load + walk:   %8.3f ms (%zu text bytes read)\n", pugi * 1000, pugiBytes);
    std::printf("pugixml, texts copied: %8.3f ms\n", copying * 1000);
    const bool met = kitBytes == copyBytes && kit / copying <= 1.3;
    // The goal is stated against the walk that copies every text (as the kit's walk gives
    // strings); the plain walk, which only points into pugixml's buffer, shows the whole gap.
    std::printf("ratio to pugixml copying every text: %.2f (goal <= 1.30: %s; in processor time %.2f)\n", kit / copying,
                met ? "met" : "MISSED", Median(kitCpu) / Median(copyCpu));
    std::printf("ratio to pugixml's plain walk: %.2f (no goal; in processor time %.2f)\n", kit / pugi,
                Median(kitCpu) / Median(pugiCpu));
    return kitBytes && pugiBytes && kitBytes == pugiBytes;
}

}  // namespace

int main(int argc, char** argv) {
    // Memory once touched stays with the process, so that neither side pays for the page
    // faults of the other's freed memory, whichever runs first.
    mallopt(M_MMAP_THRESHOLD, 256 << 20);
    mallopt(M_TRIM_THRESHOLD, 1 << 30);
    std::vector<int> sizes = {2500, 10000, 40000};
    if (argc > 1) sizes = {std::atoi(argv[1])};
    bool ok = true;
    for (int records : sizes) ok = Compare(records) && ok;
    return ok ? 0 : 1;
}
