// relay_transfer_bench: a 10 MB file from one chat end to the other through the local relay on
// loopback, as a chat falls back to it: the offer and ready texts are carried between the two
// ends, then both stream through the relay server. Goal: 50 MB/s or more.
// Run by hand on an optimised build: bench/relay_transfer_bench [rounds]
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <string>
#include <vector>

#include "bench/timing.h"
#include "corekit/runtime.h"
#include "corekit/testing/notification_recorder.h"
#include "interfaces/wirelink/transfer.h"
#include "outside/services/server.h"
#include "outside/wirelink/transfer_internal.h"
#include "platform/testing/temp_folder.h"
#include "platform/ui/pump.h"

namespace {

// Decimal megabytes, matching the division by 1e6 below: 10,000,000 bytes in 0.2 s gives exactly
// 50 MB/s.
constexpr long long kFileBytes = 10LL * 1000 * 1000;
constexpr double kGoalMBs = 50.0;

// The mailbox between the two ends. The hook installed in main appends each outgoing text with its
// peer, and OneRound takes them out by peer and type; both sides hold the lock while touching
// items.
struct Texts {
    std::mutex lock;
    std::vector<std::pair<int, std::string>> items;
    // The next text to `peer` of that transfer type; empty when none came in time.
    std::string Next(int peer, int transferType) {
        std::string found;
        platform::ui::PumpUntil(
            [&] {
                // Taken afresh for each check and released between checks, so the hook can add a
                // text while the pump is still waiting.
                std::lock_guard<std::mutex> g(lock);
                // Searching from the front returns the oldest match; texts for another peer or of
                // another type stay queued.
                for (size_t i = 0; i < items.size(); ++i)
                    if (items[i].first == peer && TPChat(items[i].second.c_str()).GetTransferType() == transferType) {
                        found = items[i].second;
                        items.erase(items.begin() + static_cast<long>(i));
                        return true;
                    }
                return false;
            },
            10000);
        return found;
    }
};

// Seconds for one file through the relay; negative when it did not arrive whole.
double OneRound(int relayPort, const std::string& source, const std::string& target, Texts& texts, int round) {
    // Declared before both transfers, so the recorders are destroyed after them, even on the early
    // returns that skip Unadvise.
    corekit::testing::NotificationRecorder sendSide, recvSide;
    TTransfer sender("127.0.0.1", relayPort, 1);
    sender.Advise(&sendSide);
    const std::string id = "F-" + std::to_string(round);
    // The clock starts before the offer, so the figure covers the exchange of texts as well as the
    // streaming.
    const auto start = std::chrono::steady_clock::now();
    if (sender.Transfer(22, source.c_str(), 0, id.c_str(), 0) != 1) return -1;
    const std::string offerText = texts.Next(22, TTRANSFER_OFFER_FILE);
    if (offerText.empty()) return -1;
    TPChat offer(offerText.c_str());
    TTransfer receiver("127.0.0.1", relayPort, 1);
    receiver.Advise(&recvSide);
    // Here 11 stands for the sending end, as 22 did for the receiving end above; the ready text is
    // then awaited under peer 11.
    if (receiver.OnOpsRequest(TTRANSFER_OFFER_FILE, 11, offer.GetReserved(), offer.GetBufLen(), 0, target.c_str()) != 1)
        return -1;
    const std::string readyText = texts.Next(11, TTRANSFER_READY_FILE);
    if (readyText.empty()) return -1;
    TPChat ready(readyText.c_str());
    sender.TSetInt("receiver", ready.GetReserved2());
    if (sender.OpsReady(ready.GetSocketHandle()) != 1) return -1;
    // Both ends must report, so the clock does not stop while one of them is still working.
    const bool done = platform::ui::PumpUntil(
        [&] { return sendSide.Count(TMSG_RELAY_DONE) && recvSide.Count(TMSG_RELAY_DONE); }, 60000);
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    sender.Unadvise(&sendSide);
    receiver.Unadvise(&recvSide);
    std::error_code ec;
    // A done report alone is not enough: the receiver's last one must carry 1 and the size must
    // match exactly. With the error code passed, file_size gives the largest uintmax_t for a
    // missing file, which fails the comparison instead of throwing.
    if (!done || recvSide.Last(TMSG_RELAY_DONE) != 1 ||
        std::filesystem::file_size(target, ec) != static_cast<uintmax_t>(kFileBytes))
        return -1;
    return seconds;
}

}  // namespace

int main(int argc, char** argv) {
    const int rounds = argc > 1 ? std::max(1, std::atoi(argv[1])) : 5;
    Initialize(0);
    int status = 0;
    {
        // The enclosing block destroys the server and the folder before Uninitialize runs.
        services::Server server{services::ServerOptions()};
        if (!server.Start()) {
            std::fprintf(stderr, "the local services did not start\n");
            return 2;
        }
        platform::testing::ScopedTempFolder folder;
        Texts texts;
        // The hook keeps a reference to texts, so it has to be cleared before this block ends.
        wirelink::detail::SetCommandTextSenderForTest([&texts](int peer, const std::string& text) {
            std::lock_guard<std::mutex> g(texts.lock);
            texts.items.push_back({peer, text});
            return true;
        });
        const std::string source = folder.Path() + "/ten.bin";
        {
            std::string block(1 << 20, '\0');
            for (size_t i = 0; i < block.size(); ++i) block[i] = static_cast<char>(i * 31 + 7);
            // The inner scope closes the stream, so the file is completely written before the
            // first round reads it.
            std::ofstream out(source, std::ios::binary);
            // Nine full blocks of 1,048,576 bytes make 9,437,184; the tenth write is cut to the
            // remaining 562,816, after which left is negative and the loop ends.
            for (long long left = kFileBytes; left > 0; left -= static_cast<long long>(block.size()))
                out.write(block.data(), static_cast<std::streamsize>(std::min<long long>(left, block.size())));
        }
        std::vector<double> rates;
        const bench::Span span;
        for (int r = 0; r < rounds; ++r) {
            const std::string target = folder.Path() + "/got" + std::to_string(r) + ".bin";
            const double seconds = OneRound(server.RelayPort(), source, target, texts, r);
            // Catches the -1 of a failed round and also keeps zero out of the division below.
            if (seconds <= 0) {
                std::fprintf(stderr, "round %d: the file did not arrive whole\n", r);
                status = 1;
                break;
            }
            rates.push_back(static_cast<double>(kFileBytes) / 1e6 / seconds);
            std::filesystem::remove(target);
        }
        wirelink::detail::SetCommandTextSenderForTest(nullptr);
        // Empty when the very first round failed. After a later failure the finished rounds are
        // still reported, with status 1.
        if (!rates.empty()) {
            std::sort(rates.begin(), rates.end());
            std::printf("10 MB file through the relay on loopback, %zu rounds\n", rates.size());
            // Rates are sorted upwards, so the front is the slowest. For an even count this takes
            // the upper middle: index 2 of 4.
            const double median = rates[rates.size() / 2];
            std::printf("median %.1f MB/s, slowest %.1f MB/s (goal >= %.0f MB/s: %s)\n", median, rates.front(), kGoalMBs,
                        bench::Verdict(median >= kGoalMBs));
            std::printf("the rounds: %s (both ends and the relay in this process)\n", span.Text().c_str());
        }
        platform::ui::PumpPending();
    }
    Uninitialize();
    return status;
}
