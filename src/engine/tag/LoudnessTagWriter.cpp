/*
 * Writes loudness tags so that a file is replaced only by a copy whose audio has been compared
 * with the original. write follows links, stops early if the tags already hold the wanted values,
 * then copies the file, tags the copy and compares the AudioIdentity of both. After checking that
 * the original has not changed meanwhile, it renames the copy over it, or tags the original itself
 * if it has several hard links. fieldsFor is the single source of names and values for writing,
 * checking and reporting.
 */
#include "tag/LoudnessTagWriter.h"

#include "tag/AudioIdentity.h"

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// Gains are stored with two decimals, so a difference of one in the last digit still counts as
// equal. The tiny addition absorbs binary rounding: -6.51 against -6.50 may compute as slightly
// more than 0.01.
constexpr double gainTolerance = 0.01 + 1e-9;
// The same allowance for peaks, which are stored with six decimals.
constexpr double peakTolerance = 1e-6 + 1e-12;
constexpr double r128ReferenceLUFS = -23.0;

// Formats one number with its unit. -0.004 prints as "-0.00 dB" and becomes "0.00 dB". The numeric
// test is needed besides the prefix because "-0.001000" begins alike but is not zero, and keeps
// its sign.
std::string printed(const char* format, double value)
{
    char text[64];
    std::snprintf(text, sizeof text, format, value);
    std::string result(text);
    // A gain that rounds to nothing has no sign.
    if (result.rfind("-0.00", 0) == 0 && std::strtod(result.c_str(), nullptr) == 0.0) {
        result.erase(0, 1);
    }
    return result;
}

std::string kindOfErrno(int code)
{
    switch (code) {
    case ENOSPC:
    case EDQUOT:
        return "diskFull";
    case EROFS:
        return "readOnlyDisk";
    case EACCES:
    case EPERM:
        return "permissionDenied";
    case ENOENT:
        return "sourceMissing";
    default:
        return "other";
    }
}

LoudnessTagFailure failureOfErrno(int code)
{
    return {kindOfErrno(code), std::strerror(code)};
}

// strtod stops at the unit, so "-7.25 dB" gives -7.25. Text without a leading number leaves end at
// the start and gives nothing, and so do "inf" and "nan".
std::optional<double> numberIn(const std::optional<std::string>& text)
{
    if (!text) {
        return std::nullopt;
    }
    char* end = nullptr;
    const double value = std::strtod(text->c_str(), &end);
    if (end == text->c_str() || !std::isfinite(value)) {
        return std::nullopt;
    }
    return value;
}

// A missing or unreadable field is never near, so it leads to a rewrite.
bool near(const std::optional<std::string>& text, double value, double tolerance)
{
    const std::optional<double> found = numberIn(text);
    return found && std::fabs(*found - value) <= tolerance;
}

// Only the text is folded, so the prefix must be passed in upper case.
bool startsWithUpper(const std::string& text, const char* prefix)
{
    const std::size_t length = std::strlen(prefix);
    if (text.size() < length) {
        return false;
    }
    for (std::size_t i = 0; i < length; ++i) {
        if (std::toupper(static_cast<unsigned char>(text[i])) != prefix[i]) {
            return false;
        }
    }
    return true;
}

class FileDescriptor {
public:
    explicit FileDescriptor(int fd)
        : m_fd(fd)
    {
    }
    ~FileDescriptor()
    {
        if (m_fd >= 0) {
            ::close(m_fd);
        }
    }
    FileDescriptor(const FileDescriptor&) = delete;
    FileDescriptor& operator=(const FileDescriptor&) = delete;
    int get() const { return m_fd; }
    // The close's own error (a full disk can surface only here).
    int close()
    {
        const int result = ::close(m_fd);
        // Cleared even when closing failed, so that the destructor does not close the same number
        // again; by then it could belong to another file.
        m_fd = -1;
        return result;
    }

private:
    int m_fd;
};

// Removes the copy unless it was renamed into place.
class TemporaryFile {
public:
    explicit TemporaryFile(std::string path)
        : m_path(std::move(path))
    {
    }
    ~TemporaryFile()
    {
        if (!m_kept) {
            ::unlink(m_path.c_str());
        }
    }
    TemporaryFile(const TemporaryFile&) = delete;
    TemporaryFile& operator=(const TemporaryFile&) = delete;
    void keep() { m_kept = true; }

private:
    std::string m_path;
    bool m_kept = false;
};

std::optional<LoudnessTagFailure> copyFile(const std::string& from, const std::string& to, const struct stat& source,
                                           const std::function<void(std::int64_t)>& progress)
{
    FileDescriptor in(::open(from.c_str(), O_RDONLY | O_CLOEXEC));
    if (in.get() < 0) {
        return failureOfErrno(errno);
    }
    // O_EXCL refuses a name that already exists. Mode 0600 keeps the copy private to this user
    // until keepOwnership gives it the source's mode.
    FileDescriptor out(::open(to.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600));
    if (out.get() < 0) {
        return failureOfErrno(errno);
    }
    std::vector<char> buffer(1 << 20);
    std::int64_t copied = 0;
    for (;;) {
        const ssize_t got = ::read(in.get(), buffer.data(), buffer.size());
        if (got < 0) {
            if (errno == EINTR) {
                continue;
            }
            return failureOfErrno(errno);
        }
        if (got == 0) {
            break;
        }
        // write may take fewer bytes than offered. If it takes 4096 of 1048576, the next round
        // goes on from 4096.
        for (ssize_t written = 0; written < got;) {
            const ssize_t put = ::write(out.get(), buffer.data() + written, static_cast<size_t>(got - written));
            if (put < 0) {
                if (errno == EINTR) {
                    continue;
                }
                return failureOfErrno(errno);
            }
            written += put;
        }
        copied += got;
        if (progress) {
            progress(copied);
        }
    }
    // A different count means the source grew or shrank after its stat, so the copy may mix two
    // states.
    if (copied != source.st_size) {
        return LoudnessTagFailure{"other", "The file changed while it was copied."};
    }
    // Closed by hand instead of by the destructor, which has no way to report an error.
    if (out.close() != 0) {
        return failureOfErrno(errno);
    }
    return std::nullopt;
}

// Owner and group where allowed, then the permission bits (a change of owner clears set-id bits).
void keepOwnership(int fd, const struct stat& source)
{
    // Changing the owner usually needs privileges. If that is refused, the group is tried alone;
    // an owner of -1 means leave it as it is. Failing here does not stop the write.
    if (::fchown(fd, source.st_uid, source.st_gid) != 0) {
        [[maybe_unused]] const int ignored = ::fchown(fd, static_cast<uid_t>(-1), source.st_gid);
    }
    ::fchmod(fd, source.st_mode & 07777);
}

std::optional<LoudnessTagFailure> applyTags(LoudnessTagFields& fields, const LoudnessTagRequest& request)
{
    if (fields.scheme() == LoudnessTagScheme::r128) {
        // fieldNames returns its own vector, so removing fields during the loop is harmless. Opus
        // files carry R128 gains instead, and holds rejects a file that still has REPLAYGAIN_
        // fields.
        for (const std::string& name : fields.fieldNames()) {
            if (startsWithUpper(name, "REPLAYGAIN_")) {
                fields.removeField(name);
            }
        }
    }
    for (const auto& [name, value] : LoudnessTagWriter::fieldsFor(fields.scheme(), request)) {
        fields.setField(name, value);
    }
    // save reports just true or false, so errno is the sole hint at a full disk. Clearing it first
    // keeps an older error from being taken for this one.
    errno = 0;
    if (!fields.save()) {
        const int code = errno;
        if (code == ENOSPC || code == EDQUOT) {
            return failureOfErrno(code);
        }
        return LoudnessTagFailure{"other", "The tags could not be saved."};
    }
    return std::nullopt;
}

// Device and inode show that the path still names the same file; size and modification time show
// that its content was not rewritten.
bool sameFile(const struct stat& a, const struct stat& b)
{
    return a.st_dev == b.st_dev && a.st_ino == b.st_ino && a.st_size == b.st_size &&
           a.st_mtim.tv_sec == b.st_mtim.tv_sec && a.st_mtim.tv_nsec == b.st_mtim.tv_nsec;
}

// "/a/b.flac" gives "/a", "/b.flac" gives "/" and a bare "b.flac" gives ".".
std::string folderOf(const std::string& path)
{
    const std::size_t slash = path.find_last_of('/');
    return slash == std::string::npos ? std::string(".") : slash == 0 ? std::string("/") : path.substr(0, slash);
}

} // namespace

// Gives the gain in steps of 1/256 dB relative to -23 LUFS. A gain of -6.5 dB planned for -18 LUFS
// becomes -6.5 + (-23 + 18) = -11.5 dB, which is -2944.
int LoudnessTagWriter::r128Gain(double gainDB, double referenceLUFS)
{
    // The loudness the gain was planned from, carried to -23 LUFS.
    const double steps = std::lround((gainDB + (r128ReferenceLUFS - referenceLUFS)) * 256.0);
    // The limits are those of a signed 16-bit integer, the range an R128 gain field allows.
    return static_cast<int>(std::clamp(steps, -32768.0, 32767.0));
}

std::vector<std::pair<std::string, std::string>> LoudnessTagWriter::fieldsFor(LoudnessTagScheme scheme,
                                                                              const LoudnessTagRequest& request)
{
    std::vector<std::pair<std::string, std::string>> fields;
    if (scheme == LoudnessTagScheme::r128) {
        fields.emplace_back("R128_TRACK_GAIN", std::to_string(r128Gain(request.trackGainDB, request.referenceLUFS)));
        if (request.albumGainDB) {
            fields.emplace_back("R128_ALBUM_GAIN",
                                std::to_string(r128Gain(*request.albumGainDB, request.referenceLUFS)));
        }
        return fields;
    }
    fields.emplace_back("REPLAYGAIN_TRACK_GAIN", printed("%.2f dB", request.trackGainDB));
    fields.emplace_back("REPLAYGAIN_TRACK_PEAK", printed("%.6f", request.trackPeak));
    // Album fields are written as a pair or not at all. The R128 branch needs just the gain, as it
    // writes no peak.
    if (request.albumGainDB && request.albumPeak) {
        fields.emplace_back("REPLAYGAIN_ALBUM_GAIN", printed("%.2f dB", *request.albumGainDB));
        fields.emplace_back("REPLAYGAIN_ALBUM_PEAK", printed("%.6f", *request.albumPeak));
    }
    fields.emplace_back("REPLAYGAIN_REFERENCE_LOUDNESS", printed("%.2f LUFS", request.referenceLUFS));
    return fields;
}

bool LoudnessTagWriter::holds(const LoudnessTagFields& fields, const LoudnessTagRequest& request)
{
    if (fields.scheme() == LoudnessTagScheme::r128) {
        // Mirrors the removal in applyTags: a leftover ReplayGain field makes the file out of date
        // even if its R128 gains are right.
        for (const std::string& name : fields.fieldNames()) {
            if (startsWithUpper(name, "REPLAYGAIN_")) {
                return false;
            }
        }
        for (const auto& [name, value] : fieldsFor(LoudnessTagScheme::r128, request)) {
            // R128 values are whole numbers in text form, so they are compared exactly. An absent
            // field is unequal to any value.
            if (fields.field(name) != value) {
                return false;
            }
        }
        return true;
    }
    // The reference is printed with two decimals, which can move it by at most about 0.005. A gain
    // means little without its reference, so a file lacking that field is not up to date.
    if (!near(fields.field("REPLAYGAIN_REFERENCE_LOUDNESS"), request.referenceLUFS, 0.005) ||
        !near(fields.field("REPLAYGAIN_TRACK_GAIN"), request.trackGainDB, gainTolerance) ||
        !near(fields.field("REPLAYGAIN_TRACK_PEAK"), request.trackPeak, peakTolerance)) {
        return false;
    }
    if (request.albumGainDB && request.albumPeak) {
        return near(fields.field("REPLAYGAIN_ALBUM_GAIN"), *request.albumGainDB, gainTolerance) &&
               near(fields.field("REPLAYGAIN_ALBUM_PEAK"), *request.albumPeak, peakTolerance);
    }
    return true;
}

std::optional<LoudnessTagFailure> LoudnessTagWriter::write(const std::string& givenPath, const std::string& tempPath,
                                                           const LoudnessTagRequest& request,
                                                           LoudnessTagOutcome& outcome, const Progress& progress)
{
    // A link is followed: the file it names is the one tagged, and the link stays a link.
    char* resolved = ::realpath(givenPath.c_str(), nullptr);
    // realpath allocates the result, which is copied into a string and freed at once, before the
    // later returns.
    if (!resolved) {
        return failureOfErrno(errno);
    }
    const std::string path(resolved);
    std::free(resolved);
    struct stat source {};
    if (::stat(path.c_str(), &source) != 0) {
        return failureOfErrno(errno);
    }
    if (!S_ISREG(source.st_mode)) {
        return LoudnessTagFailure{"other", "Not a regular file."};
    }

    LoudnessTagFields::OpenError openError{};
    {
        const auto current = LoudnessTagFields::open(path, openError);
        if (!current) {
            if (openError == LoudnessTagFields::OpenError::unsupportedFormat) {
                return LoudnessTagFailure{"unsupportedFormat", "This container holds no loudness tags."};
            }
            if (::access(path.c_str(), R_OK) != 0) {
                return failureOfErrno(errno);
            }
            return LoudnessTagFailure{"damagedSource", "The file's tags could not be read."};
        }
        // Filled before the early return, so the caller learns of other schemes' tags even when
        // nothing needs writing.
        outcome.otherTags = current->otherLoudnessTags();
        if (holds(*current, request)) {
            outcome.upToDate = true;
            outcome.fields = fieldsFor(current->scheme(), request);
            return std::nullopt;
        }
    }
    // Read-only is the owner's word, even for root.
    if ((source.st_mode & 0222) == 0) {
        return failureOfErrno(EACCES);
    }
    if (::access(path.c_str(), W_OK) != 0) {
        return failureOfErrno(errno);
    }

    const bool isFlac = path.size() > 5 && startsWithUpper(path.substr(path.size() - 5), ".FLAC");
    const std::int64_t size = source.st_size;
    // The copy, then each file read once more (twice over for FLAC: demuxed and decoded).
    const std::int64_t total = size * (isFlac ? 5 : 3);
    // The start of the current stage, captured by reference in step. For a FLAC of 40 MB the total
    // is 200: base is 0 while copying, 40 for the original and 120 for the copy. Decoding sends no
    // reports, so they pause near 80 and resume past 120.
    std::int64_t base = 0;
    const auto step = [&](std::int64_t done) {
        if (progress) {
            // Capping done at size keeps a stage from running into the next one's share.
            progress(base + std::min(done, size), total);
        }
    };

    // Created before the copy is made, so that the failure returns below, and the in-place branch
    // too, remove it.
    TemporaryFile temporary(tempPath);
    if (auto failure = copyFile(path, tempPath, source, step)) {
        return failure;
    }
    base += size;
    {
        // The block closes TagLib's file before the copy is read back for comparison.
        const auto copy = LoudnessTagFields::open(tempPath, openError);
        if (!copy) {
            return LoudnessTagFailure{"damagedSource", "The file's tags could not be read."};
        }
        if (auto failure = applyTags(*copy, request)) {
            return failure;
        }
        outcome.fields = fieldsFor(copy->scheme(), request);
    }

    const auto before = AudioIdentity::of(path, isFlac, step);
    base += size * (isFlac ? 2 : 1);
    const auto after = AudioIdentity::of(tempPath, isFlac, step);
    // The original is judged first, so that damage it already had is not blamed on the tagging.
    if (!before) {
        return LoudnessTagFailure{"damagedSource", "The file's audio could not be read."};
    }
    if (!after || !(*before == *after)) {
        return LoudnessTagFailure{"audioChanged", "Writing the tags would have changed the audio."};
    }

    // Copying and hashing can take long, so the original is looked at again just before it is
    // touched. Without this, a change made in the meantime would be overwritten.
    struct stat now {};
    if (::stat(path.c_str(), &now) != 0) {
        return failureOfErrno(errno);
    }
    if (!sameFile(source, now)) {
        return LoudnessTagFailure{"other", "The file changed while it was tagged."};
    }
    // The order is fixed by utimensat and futimens: access time first, then modification time.
    const struct timespec times[2] = {source.st_atim, source.st_mtim};

    if (source.st_nlink > 1) {
        // Replacing would split the links: the checked tags are written into the file itself.
        outcome.inPlace = true;
        // The file is opened afresh because the adapter from the first check is gone. Here the
        // copy has served as a rehearsal and is deleted on return.
        const auto fields = LoudnessTagFields::open(path, openError);
        if (!fields) {
            return LoudnessTagFailure{"damagedSource", "The file's tags could not be read."};
        }
        if (auto failure = applyTags(*fields, request)) {
            return failure;
        }
        if (request.preserveModificationTime) {
            ::utimensat(AT_FDCWD, path.c_str(), times, 0);
        }
        return std::nullopt;
    }

    // A read-only descriptor is enough, since changing owner, mode and times and syncing do not
    // need write access to the data.
    FileDescriptor copy(::open(tempPath.c_str(), O_RDONLY | O_CLOEXEC));
    if (copy.get() < 0) {
        return failureOfErrno(errno);
    }
    keepOwnership(copy.get(), source);
    if (request.preserveModificationTime) {
        ::futimens(copy.get(), times);
    }
    // Content and attributes must be on disk before the rename. Otherwise a crash could leave the
    // original's name pointing at an incomplete file.
    if (::fsync(copy.get()) != 0) {
        return failureOfErrno(errno);
    }
    // rename swaps the file in one step, so a reader sees either the old one or the new one. It
    // works only within one file system, so tempPath must lie on the same one as the original.
    if (::rename(tempPath.c_str(), path.c_str()) != 0) {
        return failureOfErrno(errno);
    }
    temporary.keep();
    // Syncing the folder makes the new name itself survive a crash. The replacement has already
    // happened by now, so failing to open the folder is not reported.
    FileDescriptor folder(::open(folderOf(path).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (folder.get() >= 0) {
        ::fsync(folder.get());
    }
    return std::nullopt;
}
