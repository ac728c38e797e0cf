/*
 * Starts the Python HTTPS server as a child process for one suite and reads its three ports from
 * the first line it prints. The destructor stops it by closing the child's stdin and waiting for
 * it. The working folder holds the served files under `www`, the CA certificate and a log of
 * plain-HTTP requests. put writes a served file, and the url helpers build addresses on the two
 * HTTPS ports and the plain one.
 */
#pragma once
// Runs https_server.py on 127.0.0.1 for one test suite; the server ends when its stdin closes.
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <stdexcept>
#include <string>

// Passed to posix_spawnp so the child inherits this process's environment.
extern char** environ;

namespace updater_test {

class HttpsTestServer {
  public:
    explicit HttpsTestServer(const std::filesystem::path& work) : work_(work) {
        std::filesystem::create_directories(work / "www");
        int in[2], out[2];
        // `in` carries the child's stdin and `out` its stdout; each array holds the read end
        // first.
        if (pipe(in) != 0 || pipe(out) != 0) throw std::runtime_error("pipe");
        posix_spawn_file_actions_t fa;
        posix_spawn_file_actions_init(&fa);
        // In the child, the read end of `in` becomes fd 0 and the write end of `out` becomes fd 1.
        // The parent's ends are closed there so the server's stdin reaches end of file once the
        // parent closes its own end.
        posix_spawn_file_actions_adddup2(&fa, in[0], 0);
        posix_spawn_file_actions_adddup2(&fa, out[1], 1);
        posix_spawn_file_actions_addclose(&fa, in[1]);
        posix_spawn_file_actions_addclose(&fa, out[0]);
        std::string script = UPDATER_TEST_SERVER, dir = work.string();
        // The script path and the working folder are the two arguments; posix_spawnp looks python3
        // up on PATH.
        char* argv[] = {const_cast<char*>("python3"), script.data(), dir.data(), nullptr};
        int rc = posix_spawnp(&pid_, "python3", &fa, nullptr, argv, environ);
        posix_spawn_file_actions_destroy(&fa);
        // The parent keeps only the write end of the child's stdin and the read end of its stdout.
        close(in[0]);
        close(out[1]);
        stdin_ = in[1];
        // Close-on-exec stops later children from inheriting the write end, which would hold the
        // server's stdin open after the destructor closes it.
        fcntl(stdin_, F_SETFD, FD_CLOEXEC);
        if (rc != 0) throw std::runtime_error("cannot start python3");
        FILE* f = fdopen(out[0], "r");
        char line[64] = {};
        // Blocks until the server prints its first line, which must read PORT followed by the
        // HTTPS, second HTTPS and plain HTTP ports, in that order.
        if (!fgets(line, sizeof line, f) ||
            std::sscanf(line, "PORT %d %d %d", &port_, &second_port_, &plain_port_) != 3)
            throw std::runtime_error("test server did not start (is openssl installed?)");
        fclose(f);
    }
    ~HttpsTestServer() {
        // Closing stdin tells the server to stop; waitpid then reaps it before the test process
        // goes on.
        close(stdin_);
        int status;
        waitpid(pid_, &status, 0);
    }
    int port() const { return port_; }
    std::string url(const std::string& path) const {
        return "https://127.0.0.1:" + std::to_string(port_) + path;
    }
    // The same routes on another HTTPS port, and on a plain HTTP one.
    std::string second_url(const std::string& path) const {
        return "https://127.0.0.1:" + std::to_string(second_port_) + path;
    }
    std::string plain_url(const std::string& path) const {
        return "http://127.0.0.1:" + std::to_string(plain_port_) + path;
    }
    // The paths the plain port was asked for, one a line.
    std::string plain_requests() const {
        // Reads the whole log file; if the file does not exist, the stream yields an empty string.
        std::ifstream in(work_ / "plain-requests.log");
        return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    }
    std::filesystem::path ca_file() const { return work_ / "ca.pem"; }
    void put(const std::string& name, const std::string& bytes) const {
        std::ofstream(work_ / "www" / name, std::ios::binary) << bytes;
    }

  private:
    std::filesystem::path work_;
    pid_t pid_ = 0;
    int stdin_ = -1;
    int port_ = 0;
    int second_port_ = 0;
    int plain_port_ = 0;
};

}  // namespace updater_test
