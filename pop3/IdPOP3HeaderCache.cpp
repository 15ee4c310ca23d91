#include "pop3/IdPOP3HeaderCache.h"

#include "os/File.h"
#include "pop3/IdHashMessageDigest.h"

#include <charconv>

namespace
{

// The first line of a cache file; a file of another format, or of a later one, starts otherwise.
constexpr std::string_view kMagic = "mailreader header cache 1\n";
constexpr std::size_t kDigestHex = 32;

// Fields are length-prefixed ("5:hello"), so any bytes, NUL and line ends included, fit.
void PutField(std::string &out, std::string_view field)
{
    out += std::to_string(field.size());
    out += ':';
    out += field;
}

bool TakeField(std::string_view &in, std::string_view &field)
{
    const std::size_t colon = in.find(':');
    if (colon == std::string_view::npos || colon == 0 || colon > 10)
        return false;
    std::size_t length = 0;
    const auto [end, error] = std::from_chars(in.data(), in.data() + colon, length);
    if (error != std::errc() || end != in.data() + colon || length > in.size() - colon - 1)
        return false;
    field = in.substr(colon + 1, length);
    in.remove_prefix(colon + 1 + length);
    return true;
}

} // namespace

TIdPOP3HeaderCache::TIdPOP3HeaderCache(std::string folder, std::string host, std::int32_t port, std::string user)
    : folder_(std::move(folder))
    , host_(std::move(host))
    , port_(port)
    , user_(std::move(user))
{
}

std::string TIdPOP3HeaderCache::MailboxKey() const
{
    std::string key;
    PutField(key, host_);
    PutField(key, std::to_string(port_));
    PutField(key, user_);
    return key;
}

// The name says nothing of the mailbox to someone who lists the folder; the file itself names it.
std::string TIdPOP3HeaderCache::FilePath() const
{
    return folder_ + "/headers-" + TIdHashMessageDigest5::AsHex(MailboxKey());
}

void TIdPOP3HeaderCache::Load()
{
    loaded_.clear();
    if (folder_.empty())
        return;
    os::TSmallFile file = os::ReadSmallFile(FilePath(), MaxFileBytes);
    fileRead_ = file.status == os::TSmallFile::Read && Decode(file.Content, loaded_);
}

const std::string *TIdPOP3HeaderCache::Reuse(const std::string &id)
{
    auto found = loaded_.find(id);
    if (found == loaded_.end())
        return nullptr;
    std::string header = std::move(found->second);
    loaded_.erase(found);
    // The file held it already: keeping it changes nothing of what Save would write.
    Store(id, std::move(header));
    auto kept = kept_.find(id);
    return kept == kept_.end() ? nullptr : &kept->second;
}

void TIdPOP3HeaderCache::Keep(const std::string &id, std::string header)
{
    if (Store(id, std::move(header)))
        changed_ = true;
}

bool TIdPOP3HeaderCache::Store(const std::string &id, std::string header)
{
    const std::size_t bytes = id.size() + header.size() + 24;
    if (keptBytes_ + bytes > MaxFileBytes - 1024 || kept_.count(id))
        return false;
    keptBytes_ += bytes;
    kept_.emplace(id, std::move(header));
    return true;
}

bool TIdPOP3HeaderCache::Save()
{
    // A file that holds exactly what would be written stays as it is.
    if (fileRead_ && !changed_ && loaded_.empty())
        return true;
    if (folder_.empty() || !os::MakePrivateFolder(folder_))
        return false;
    return os::ReplaceFile(FilePath(), Encode(kept_));
}

// Made in one buffer of the final size, the digest written into its place last: a list of
// thousands of headers is held once more while it is written, not three times.
std::string TIdPOP3HeaderCache::Encode(const TEntries &entries) const
{
    const std::string key = MailboxKey();
    std::size_t size = kMagic.size() + kDigestHex + 1 + key.size() + 24;
    for (const auto &[id, header] : entries)
        size += id.size() + header.size() + 2 * 24;
    std::string out;
    out.reserve(size);
    out += kMagic;
    out.append(kDigestHex, '0');
    out += '\n';
    const std::size_t body = out.size();
    out += key;
    PutField(out, std::to_string(entries.size()));
    for (const auto &[id, header] : entries) {
        PutField(out, id);
        PutField(out, header);
    }
    out.replace(kMagic.size(), kDigestHex, TIdHashMessageDigest5::AsHex(std::string_view(out).substr(body)));
    return out;
}

bool TIdPOP3HeaderCache::Decode(std::string_view bytes, TEntries &entries) const
{
    entries.clear();
    if (!bytes.starts_with(kMagic) || bytes.size() < kMagic.size() + kDigestHex + 1)
        return false;
    bytes.remove_prefix(kMagic.size());
    const std::string_view digest = bytes.substr(0, kDigestHex);
    if (bytes[kDigestHex] != '\n')
        return false;
    std::string_view body = bytes.substr(kDigestHex + 1);
    if (TIdHashMessageDigest5::AsHex(body) != digest)
        return false;
    const std::string key = MailboxKey();
    if (!body.starts_with(key))
        return false;
    body.remove_prefix(key.size());
    std::string_view countText;
    std::size_t count = 0;
    if (!TakeField(body, countText)
        || std::from_chars(countText.data(), countText.data() + countText.size(), count).ptr
            != countText.data() + countText.size())
        return false;
    TEntries read;
    for (std::size_t k = 0; k < count; ++k) {
        std::string_view id, header;
        if (!TakeField(body, id) || !TakeField(body, header))
            return false;
        read.emplace(std::string(id), std::string(header));
    }
    if (!body.empty())
        return false;
    entries = std::move(read);
    return true;
}
