// A TLS listener on 127.0.0.1 with a certificate made for the test (by the openssl tool): trusted
// only where its certificate is named as the CA. It serves the routes it is given, by default "/"
// answering "secure"; Forwarding() passes every GET on to a plain local server.
#pragma once

#include <httplib.h>

#include <functional>
#include <memory>
#include <string>
#include <thread>

#include "platform/base/process.h"
#include "platform/testing/temp_folder.h"

namespace services::testing {

class TlsPeer {
public:
    using Routes = std::function<void(httplib::Server&)>;

    // `subjectAltName` as openssl takes it ("IP:127.0.0.1", "DNS:elsewhere.example").
    explicit TlsPeer(const std::string& subjectAltName, const Routes& routes = {}) {
        const std::string openssl = platform::ResolveProgram("openssl");
        if (openssl.empty() || folder_.Path().empty()) return;
        cert_ = folder_.Path() + "/cert.pem";
        const std::string key = folder_.Path() + "/key.pem";
        const int pid = platform::SpawnProcess(
            openssl, {"req", "-x509", "-newkey", "rsa:2048", "-nodes", "-days", "1", "-subj", "/CN=suite test",
                      "-addext", "subjectAltName=" + subjectAltName, "-keyout", key, "-out", cert_});
        int code = -1;
        if (pid < 0 || !platform::WaitProcess(pid, 60000, &code) || code != 0) return;
        server_ = std::make_unique<httplib::SSLServer>(cert_.c_str(), key.c_str());
        if (routes) routes(*server_);
        else server_->Get("/", [](const httplib::Request&, httplib::Response& res) { res.set_content("secure", "text/plain"); });
        port_ = server_->bind_to_any_port("127.0.0.1");
        if (port_ <= 0) return;
        // Connections wait in the bound socket's backlog until the loop accepts them.
        thread_ = std::thread([this] { server_->listen_after_bind(); });
    }
    ~TlsPeer() {
        if (thread_.joinable()) {
            while (!server_->is_running()) std::this_thread::yield();  // a stop before it runs is lost
            server_->stop();
            thread_.join();
        }
    }
    TlsPeer(const TlsPeer&) = delete;
    TlsPeer& operator=(const TlsPeer&) = delete;

    // Every GET answered with the status, type and body the plain server on `port` gives.
    static Routes Forwarding(int port) {
        return [port](httplib::Server& server) {
            server.Get(R"(/.*)", [port](const httplib::Request& req, httplib::Response& res) {
                httplib::Client plain("127.0.0.1", port);
                std::string target = req.path;
                if (!req.params.empty()) target += "?" + httplib::detail::params_to_query_str(req.params);
                const auto answer = plain.Get(target);
                if (!answer) {
                    res.status = 502;
                    return;
                }
                res.status = answer->status;
                res.set_content(answer->body, answer->get_header_value("Content-Type"));
            });
        };
    }

    bool Ready() const { return port_ > 0 && thread_.joinable(); }
    int Port() const { return port_; }
    std::string BaseUrl() const { return "https://127.0.0.1:" + std::to_string(port_); }
    std::string Url() const { return BaseUrl() + "/"; }
    const std::string& Cert() const { return cert_; }

private:
    platform::testing::ScopedTempFolder folder_;
    std::string cert_;
    std::unique_ptr<httplib::SSLServer> server_;
    int port_ = 0;
    std::thread thread_;
};

}  // namespace services::testing
