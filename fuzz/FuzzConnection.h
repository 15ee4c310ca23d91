// What the reading-path fuzz targets share: a socket handler that serves the fuzz input as the
// server's bytes, and a private temporary directory for the attachment files the body reading
// writes, emptied after every input so a long run never fills the real one.
#pragma once

#include "DecoderFuzzCheck.h"
#include "common/IdException.h"
#include "message/IdMessage.h"
#include "os/TempFiles.h"
#include "transport/IdIOHandler.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <random>
#include <string>
#include <string_view>
#include <system_error>

extern "C" int LLVMFuzzerTestOneInput(const unsigned char *data, std::size_t size);

// The server's side of one connection: the input in receives of at most chunk bytes, then a close
// by the peer. What the client sends is counted and dropped. The connect only opens the handler, so
// a client's whole OpenConnection runs against it.
class TFuzzIOHandler : public TIdIOHandler
{
public:
    TFuzzIOHandler(std::string_view input, std::size_t chunk)
        : input_(input)
        , chunk_(std::max<std::size_t>(chunk, 1))
    {
    }
    ~TFuzzIOHandler() override { TFuzzIOHandler::SocketClose(); }

    std::size_t BytesSent = 0;

    void SocketClose() override { open_ = false; }
    void SocketConnect(const std::string &, std::int32_t, const std::string &, std::int32_t, std::int32_t) override
    {
        open_ = true;
    }
    bool SocketIsOpen() override { return open_; }
    // The whole session's answers are there from the start.
    bool AnswersArriveInTurn() const override { return false; }
    bool SocketWaitReadable(std::int32_t) override
    {
        if (!open_)
            throw EIdConnClosedGracefully("Connection Closed Gracefully.");
        return true; // data or the close is always there at once
    }
    std::int32_t SocketReceive(void *block, std::int32_t capacity) override
    {
        if (!open_)
            throw EIdClosedSocket("Disconnected.");
        std::size_t n = std::min({ input_.size(), chunk_, static_cast<std::size_t>(std::max(capacity, 0)) });
        std::memcpy(block, input_.data(), n);
        input_.remove_prefix(n);
        return static_cast<std::int32_t>(n);
    }
    std::int32_t SocketSend(const void *, std::int32_t count) override
    {
        if (!open_)
            throw EIdClosedSocket("Disconnected.");
        BytesSent += static_cast<std::size_t>(count);
        return count;
    }

private:
    std::string_view input_;
    std::size_t chunk_;
    bool open_ = false;
};

// A directory of its own under the system's temporary directory, made the process's TMPDIR before
// anything reads it (the reader reads it once). Empty() removes what one input left there; the
// directory goes when the process ends.
class TFuzzTempDir
{
public:
    static TFuzzTempDir &Instance()
    {
        static TFuzzTempDir dir;
        return dir;
    }

    const std::filesystem::path &Path() const { return path_; }

    void Empty()
    {
        std::error_code ignored;
        for (const auto &entry : std::filesystem::directory_iterator(path_, ignored))
            std::filesystem::remove_all(entry.path(), ignored);
    }

    ~TFuzzTempDir()
    {
        std::error_code ignored;
        std::filesystem::remove_all(path_, ignored);
    }

private:
    TFuzzTempDir()
    {
        std::random_device random;
        path_ = std::filesystem::temp_directory_path() / ("mailreader-fuzz-" + std::to_string(random()));
        std::filesystem::create_directories(path_);
        ::setenv("TMPDIR", path_.c_str(), 1);
    }

    std::filesystem::path path_;
};

// Every attachment the reading stored lies in the private temporary directory.
inline void RequireStoredInTempDir(const TIdMessage &message)
{
    const std::filesystem::path tempDir = std::filesystem::path(os::TempDirectory());
    for (int i = 0; i < message.Parts.Count(); ++i) {
        if (auto *attachment = dynamic_cast<const TIdAttachment *>(&message.Parts.Items(i)))
            FuzzRequire(attachment->StoredPath.empty()
                    || std::filesystem::path(attachment->StoredPath).parent_path() == tempDir,
                "attachments are stored in the private temporary directory");
    }
}
