// The write path: every failing step keeps the old file and leaves nothing
// behind, replacing keeps the file's mode, owner and links, long names work,
// and a process stopped or killed mid-write leaves no temporary file.
#include "cli/CliRun.h"
#include "convert/Conversion.h"
#include "convert/WriteSteps.h"
#include "image/Bitmap.h"
#include "image/Picture.h"
#include "platform/Errors.h"
#include "platform/Interrupt.h"
#include "platform/SafeFile.h"
#include "platform/ScriptedPrompts.h"
#include "support/ConvertNamed.h"
#include "support/Files.h"
#include "support/TempDir.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <fstream>
#include <map>
#include <random>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

using namespace vantile;
using vantile::test::ReadAll;
using vantile::test::TempDir;
using vantile::test::WriteText;

namespace {

// Every name in the folder, hidden ones included, in order.
std::vector<std::string> NamesIn(const std::filesystem::path& folder) {
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(folder))
        names.push_back(entry.path().filename().string());
    // directory_iterator gives entries in no set order, so they are sorted before being compared.
    std::sort(names.begin(), names.end());
    return names;
}

// The expected text for a failure after the temporary file was opened, or for a name that is too
// long; CannotCreate is its counterpart for a file that could not be opened at all.
std::string CannotWrite(const std::filesystem::path& path, const char* cause) {
    return FormatMessage(msg::CannotWriteFileBecause, path.c_str(), cause);
}

std::string CannotCreate(const std::filesystem::path& path, const char* cause) {
    return FormatMessage(msg::CannotCreateFileBecause, path.c_str(), cause);
}

// 200 KiB of a pattern: four writes of the stream's 64 KiB buffer.
const std::string& NewContent() {
    // Built once, on first use. The i / 251 term shifts the pattern as it goes; i * 7 alone
    // repeats every 256 bytes, so swapped 64 KiB blocks would look the same.
    static const std::string content = [] {
        std::string s(200 * 1024, '\0');
        for (size_t i = 0; i < s.size(); ++i)
            s[i] = static_cast<char>(i * 7 + i / 251);
        return s;
    }();
    return content;
}

void WriteNewContent(TStream& out) {
    const std::string& s = NewContent();
    // Pieces of 1000 bytes straddle the ends of the stream's buffer. The last piece is shorter:
    // 204800 leaves 800.
    for (size_t at = 0; at < s.size(); at += 1000)
        out.WriteBuffer(s.data() + at, std::min<size_t>(1000, s.size() - at));
}

// Other exception types pass through and fail the test. The text for no error matches no expected
// message, so a missing failure shows up in the comparison.
std::string MessageOf(const std::function<void()>& action) {
    try {
        action();
    } catch (const Exception& e) {
        return e.Message();
    }
    return "(no error)";
}

// The seam: a failure injected at the nth call of one system call, and the
// unnamed temporary files refused as on a filesystem without them.
struct Fault {
    std::string call;
    int nth = 0;
    int error = 0;
    bool refuseUnnamed = false;
    // How often each call was made under this fault, which also lets a test check which steps a
    // write takes.
    std::map<std::string, int> calls;

    // The count goes up before the name is compared, so calls that are not the target are counted
    // too. A fault strikes once, at exactly the nth call, and later calls go through.
    bool Strikes(const std::string& name) { return ++calls[name] == nth && name == call; }
    // Tells a step that was never reached from one that was reached and whose failure went
    // unreported.
    bool Struck() { return calls[call] >= nth; }
};
// Global because the replaced calls are plain function pointers and cannot carry state of their
// own.
Fault fault;

// Fails the way a system call does, with -1 and errno set, so the code under test reads the cause
// in its usual way.
template <typename Result> Result Fail(int error) {
    errno = error;
    return static_cast<Result>(-1);
}

int FaultyOpen(const char* path, int flags, mode_t mode) {
    // O_TMPFILE shares a bit with O_DIRECTORY, so the whole mask is compared. The refusal returns
    // before Strikes and is not counted: the open that follows with a hidden name is still the
    // first.
    if ((flags & O_TMPFILE) == O_TMPFILE && fault.refuseUnnamed)
        return Fail<int>(EOPNOTSUPP);
    if (fault.Strikes("open"))
        return Fail<int>(fault.error);
    return RealFileSystemCalls().open(path, flags, mode);
}
ssize_t FaultyWrite(int fd, const void* buffer, size_t count) {
    return fault.Strikes("write") ? Fail<ssize_t>(fault.error)
                                  : RealFileSystemCalls().write(fd, buffer, count);
}
int FaultyFsync(int fd) {
    return fault.Strikes("fsync") ? Fail<int>(fault.error) : RealFileSystemCalls().fsync(fd);
}
int FaultyFchmod(int fd, mode_t mode) {
    return fault.Strikes("fchmod") ? Fail<int>(fault.error)
                                   : RealFileSystemCalls().fchmod(fd, mode);
}
int FaultyFchown(int fd, uid_t owner, gid_t group) {
    return fault.Strikes("fchown") ? Fail<int>(fault.error)
                                   : RealFileSystemCalls().fchown(fd, owner, group);
}
int FaultyLinkat(int fromFolder, const char* from, int toFolder, const char* to, int flags) {
    return fault.Strikes("linkat")
               ? Fail<int>(fault.error)
               : RealFileSystemCalls().linkat(fromFolder, from, toFolder, to, flags);
}
int FaultyRename(const char* from, const char* to) {
    return fault.Strikes("rename") ? Fail<int>(fault.error)
                                   : RealFileSystemCalls().rename(from, to);
}

// Puts the faulty calls in place for its lifetime.
class FaultyCalls {
public:
    explicit FaultyCalls(Fault f) {
        // Replacing the whole fault also clears the counts of the previous one.
        fault = std::move(f);
        WritePathCalls() = {FaultyOpen,   FaultyWrite,  FaultyFsync, FaultyFchmod,
                            FaultyFchown, FaultyLinkat, FaultyRename};
    }
    // Runs on an early return from a failed assertion too, so the next test starts with the real
    // calls. There is one fault and one call table, so two of these must not overlap.
    ~FaultyCalls() { WritePathCalls() = RealFileSystemCalls(); }
    // A copy would put the real calls back when it died, while the first was still in use.
    FaultyCalls(const FaultyCalls&) = delete;
    FaultyCalls& operator=(const FaultyCalls&) = delete;
};

const char* ModeName(bool unnamed) {
    return unnamed ? "unnamed" : "hidden name";
}

// The seed is fixed, so each run writes the same picture, and random bytes hardly shrink in
// formats that compress.
TPicture Noise(int w, int h) {
    auto image = std::make_unique<TBitmap>(w, h, TPixelFormat::pf24bit);
    std::mt19937 random(5);
    for (uint8_t& byte : image->Bits())
        byte = static_cast<uint8_t>(random());
    TPicture picture;
    picture.SetGraphic(std::move(image));
    return picture;
}

} // namespace

TEST(SafeWrite, EveryFailingStepKeepsTheOldFileAndLeavesNothing) {
    struct Case {
        const char* call;
        // Four writes carry the content, so 1, 2 and 4 fail at the start, midway and on the last,
        // partly filled buffer.
        int nth;
        int error;
        const char* cause;
        bool creating; // the message says the file could not be created
    } cases[] = {
        {"open", 1, EACCES, "accès refusé", true},
        {"open", 1, ENOENT, "dossier introuvable", true},
        {"write", 1, ENOSPC, "disque plein", false},
        {"write", 2, EDQUOT, "disque plein", false},
        {"write", 4, EIO, "erreur d'entrée-sortie", false},
        {"fsync", 1, ENOSPC, "disque plein", false},
        {"fchown", 1, EIO, "erreur d'entrée-sortie", false},
        {"fchmod", 1, EROFS, "système de fichiers en lecture seule", false},
        {"linkat", 1, EROFS, "système de fichiers en lecture seule", false},
        {"linkat", 1, ENAMETOOLONG, "nom trop long", false},
        {"rename", 1, EPERM, "accès refusé", false},
    };
    // Each failure is tried four ways: new file or replacement, through an unnamed file or a
    // hidden name.
    for (const Case& c : cases)
        for (bool replacing : {false, true})
            for (bool unnamed : {true, false}) {
                SCOPED_TRACE(std::string(c.call) + " #" + std::to_string(c.nth) + ", " +
                             (replacing ? "replacing, " : "new file, ") + ModeName(unnamed));
                TempDir dir;
                const auto output = dir / "a.bmp";
                if (replacing) {
                    WriteText(output, "old bytes");
                    // Only root can give a file away. Under another user the file keeps the
                    // tester's own id.
                    if (::geteuid() == 0) { // an owner to set again
                        ASSERT_EQ(::chown(output.c_str(), 4321, 4321), 0);
                    }
                }
                FaultyCalls calls({c.call, c.nth, c.error, !unnamed, {}});
                const std::string message =
                    MessageOf([&] { WriteFileSafely(output, WriteNewContent); });
                // For example, a hidden name needs no linkat, and a new file needs no fchmod.
                // EveryStepIsReachedAndTheFileIsWholeWithoutFaults pins down which steps belong to
                // which way.
                if (!fault.Struck())
                    continue; // a step this way of writing does not take
                EXPECT_EQ(message, c.creating ? CannotCreate(output, c.cause)
                                              : CannotWrite(output, c.cause));
                if (replacing) {
                    EXPECT_EQ(ReadAll(output), "old bytes");
                    // The exact list matters more than the file's presence: a leftover hidden
                    // temporary file would show up here.
                    EXPECT_EQ(NamesIn(dir.Path()), std::vector<std::string>{"a.bmp"});
                } else {
                    EXPECT_EQ(NamesIn(dir.Path()), std::vector<std::string>{});
                }
            }
}

TEST(SafeWrite, EveryStepIsReachedAndTheFileIsWholeWithoutFaults) {
    // The fault table above is only worth its cases if each call is made.
    for (bool replacing : {false, true})
        for (bool unnamed : {true, false}) {
            SCOPED_TRACE(std::string(replacing ? "replacing, " : "new file, ") + ModeName(unnamed));
            TempDir dir;
            const auto output = dir / "a.bmp";
            if (replacing)
                WriteText(output, "old bytes");
            // No call is named "none", so nothing fails and the fault serves as a counter.
            FaultyCalls calls({"none", 1, 0, !unnamed, {}});
            WriteFileSafely(output, WriteNewContent);
            EXPECT_EQ(ReadAll(output), NewContent());
            EXPECT_EQ(NamesIn(dir.Path()), std::vector<std::string>{"a.bmp"});
            EXPECT_EQ(fault.calls["write"], 4);
            EXPECT_EQ(fault.calls["fsync"], 1);
            // One in both modes, since a refused unnamed open is not counted.
            EXPECT_EQ(fault.calls["open"], 1);
            EXPECT_EQ(fault.calls["fchmod"], replacing ? 1 : 0);
            EXPECT_EQ(fault.calls["linkat"], unnamed ? 1 : 0);
            // linkat cannot take a name that exists. A new unnamed file is linked straight to its
            // final name, but a replacement is linked under a hidden name first and then renamed
            // over the old file. A hidden name always needs the rename.
            EXPECT_EQ(fault.calls["rename"], replacing || !unnamed ? 1 : 0);
        }
}

TEST(SafeWrite, AShortWriteInsideEveryWriterNamesTheOutputAndTheCause) {
    // Goes through the table of formats, so a format added there is tested without a change here.
    for (const OutputFormatRow& row : OutputFormatTable()) {
        SCOPED_TRACE(row.extension);
        TempDir dir;
        const auto output = dir / (std::string("photo") + row.extension);
        WriteText(output, "old bytes");
        TPicture source = Noise(300, 300);
        ConversionSettings settings;
        settings.OutputFormat = row.format;
        // The output already exists, and the scripted Yes lets the conversion go on to the write
        // that fails.
        ScriptedPrompts prompts{MsgButton::Yes};
        FaultyCalls calls({"write", 1, ENOSPC, false, {}});
        EXPECT_EQ(
            MessageOf([&] { test::ConvertNamed(settings, source, dir / "photo.bmp", prompts); }),
            CannotWrite(output, "disque plein"));
        EXPECT_EQ(ReadAll(output), "old bytes");
        EXPECT_EQ(NamesIn(dir.Path()), std::vector<std::string>{output.filename().string()});
    }
}

TEST(SafeWrite, AFullDiskForReal) {
    TempDir dir;
    const auto mountPoint = dir / "small";
    std::filesystem::create_directory(mountPoint);
    // Mounting needs privileges that a plain user or a container may lack; the test is then
    // skipped, not failed.
    if (::mount("tmpfs", mountPoint.c_str(), "tmpfs", 0, "size=64k") != 0)
        GTEST_SKIP() << "cannot mount a 64 KiB tmpfs here (" << std::strerror(errno)
                     << "): the full disk is only injected";
    // Declared after dir and so destroyed before it: the mount is gone by the time the folder is
    // removed. MNT_DETACH lets go even if something still uses the mount.
    struct Unmount {
        const std::filesystem::path& at;
        ~Unmount() { ::umount2(at.c_str(), MNT_DETACH); }
    } unmount{mountPoint};
    const auto output = mountPoint / "photo.bmp";
    for (bool unnamed : {true, false}) {
        SCOPED_TRACE(ModeName(unnamed));
        WriteText(output, "old bytes");
        // 200 * 200 * 3 = 120000 bytes cannot fit in 65536, so the write fails partway.
        TPicture source = Noise(200, 200); // 120 KB of BMP
        ScriptedPrompts prompts{MsgButton::Yes};
        // No fault is set; the error comes from the kernel. The seam only chooses between the two
        // ways of writing.
        FaultyCalls calls({"none", 1, 0, !unnamed, {}});
        EXPECT_EQ(MessageOf([&] { test::ConvertNamed({}, source, output, prompts); }),
                  CannotWrite(output, "disque plein"));
        EXPECT_EQ(ReadAll(output), "old bytes");
        // A leftover here would also take up the space the second pass needs.
        EXPECT_EQ(NamesIn(mountPoint), std::vector<std::string>{"photo.bmp"});
    }
}

TEST(SafeWrite, ReplacingKeepsModeOwnerAndLinks) {
    for (bool unnamed : {true, false}) {
        SCOPED_TRACE(ModeName(unnamed));
        FaultyCalls calls({"none", 1, 0, !unnamed, {}});
        TempDir dir;

        const auto kept = dir / "kept.bmp";
        WriteText(kept, "old");
        ::chmod(kept.c_str(), 0640);
        const bool root = ::geteuid() == 0;
        if (root) {
            // The owner and group differ from each other, so swapping them would be noticed.
            ASSERT_EQ(::chown(kept.c_str(), 4321, 8765), 0);
        }
        WriteFileSafely(kept, WriteNewContent);
        struct stat status;
        ASSERT_EQ(::stat(kept.c_str(), &status), 0);
        // The mask keeps the permission and special bits and drops the file type that st_mode also
        // holds.
        EXPECT_EQ(status.st_mode & 07777, 0640u);
        if (root) {
            EXPECT_EQ(status.st_uid, 4321u);
            EXPECT_EQ(status.st_gid, 8765u);
        }
        EXPECT_EQ(ReadAll(kept), NewContent());

        // A relative link is relative to its own folder; a dangling one gets
        // its target made.
        std::filesystem::create_directory(dir / "photos");
        std::filesystem::create_directory(dir / "links");
        WriteText(dir / "photos" / "target.bmp", "old");
        // The target is written as seen from links. Resolved against the working directory
        // instead, it would lead elsewhere.
        std::filesystem::create_symlink("../photos/target.bmp", dir / "links" / "link.bmp");
        std::filesystem::create_symlink("../photos/later.bmp", dir / "links" / "dangling.bmp");
        for (const char* name : {"link.bmp", "dangling.bmp"})
            WriteFileSafely(dir / "links" / name, WriteNewContent);
        // Renaming over the link itself would turn it into a regular file and leave the target
        // with its old bytes.
        EXPECT_EQ(std::filesystem::read_symlink(dir / "links" / "link.bmp"),
                  "../photos/target.bmp");
        EXPECT_EQ(std::filesystem::read_symlink(dir / "links" / "dangling.bmp"),
                  "../photos/later.bmp");
        EXPECT_EQ(ReadAll(dir / "photos" / "target.bmp"), NewContent());
        EXPECT_EQ(ReadAll(dir / "photos" / "later.bmp"), NewContent());
        // The folder of the link and the folder of its target are both checked, since a temporary
        // file could be left in either.
        EXPECT_EQ(NamesIn(dir / "photos"), (std::vector<std::string>{"later.bmp", "target.bmp"}));
        EXPECT_EQ(NamesIn(dir / "links"), (std::vector<std::string>{"dangling.bmp", "link.bmp"}));
    }
}

TEST(SafeWrite, LongNamesAndMissingFoldersAndLinkLoops) {
    // Five bytes below the usual limit of 255, so a temporary name made by adding to this one has
    // to shorten it first.
    const std::string longest(250, 'n');
    std::string accented;
    // Each é takes two bytes in UTF-8: 125 letters make 250 bytes. The limit counts bytes, not
    // letters.
    while (accented.size() < 250)
        accented += "é";
    for (bool unnamed : {true, false}) {
        SCOPED_TRACE(ModeName(unnamed));
        FaultyCalls calls({"none", 1, 0, !unnamed, {}});
        TempDir dir;
        for (const std::string& name : {longest, accented}) {
            WriteFileSafely(dir / name, WriteNewContent); // new
            // Replacing goes through a hidden name in both modes, so this is the write that needs
            // the shortened form.
            WriteFileSafely(dir / name, WriteNewContent); // replacing
            EXPECT_EQ(ReadAll(dir / name), NewContent());
        }
        // Sorted by byte: n is 0x6E and é starts with 0xC3.
        EXPECT_EQ(NamesIn(dir.Path()), (std::vector<std::string>{longest, accented}));

        // One byte over the limit, so the name itself is refused and no file can be made under it.
        const auto tooLong = dir / std::string(256, 'n');
        const auto missing = dir / "gone" / "a.bmp";
        // The link points at itself, so following it never reaches a file.
        std::filesystem::create_symlink("loop.bmp", dir / "loop.bmp");
        EXPECT_EQ(MessageOf([&] { WriteFileSafely(tooLong, WriteNewContent); }),
                  CannotWrite(tooLong, "nom trop long"));
        EXPECT_EQ(MessageOf([&] { WriteFileSafely(missing, WriteNewContent); }),
                  CannotCreate(missing, "dossier introuvable"));
        EXPECT_EQ(MessageOf([&] { WriteFileSafely(dir / "loop.bmp", WriteNewContent); }),
                  CannotCreate(dir / "loop.bmp", "trop de liens symboliques"));
        EXPECT_EQ(NamesIn(dir.Path()), (std::vector<std::string>{"loop.bmp", longest, accented}));
        std::filesystem::remove(dir / "loop.bmp");
    }
}

TEST(SafeWrite, HiddenNamesStayWithinTheLimitAndApart) {
    for (size_t length : {1u, 200u, 240u, 255u}) {
        // The folder need not exist: the name is worked out from the path and no file is made.
        const std::filesystem::path target = std::filesystem::path("/d") / std::string(length, 'x');
        const auto first = HiddenTemporaryName(target);
        const auto second = HiddenTemporaryName(target);
        // Two writes to the same target must not share a temporary file.
        EXPECT_NE(first, second);
        EXPECT_LE(first.filename().string().size(), 255u) << length;
        EXPECT_EQ(first.parent_path(), "/d");
        EXPECT_EQ(first.filename().string()[0], '.');
    }
    // Cut on a character, never inside one.
    std::string accented;
    while (accented.size() < 254)
        accented += "é";
    const std::string hidden = HiddenTemporaryName(accented).string();
    // The process id between a dot and a dash marks where the kept part of the target's name ends.
    const std::string pid = std::string(1, '.').append(std::to_string(::getpid())).append(1, '-');
    // Drops the leading dot and stops before the marker: with the marker at position p, the base
    // is the p - 1 characters from position 1.
    const std::string base = hidden.substr(1, hidden.rfind(pid) - 1);
    EXPECT_LT(base.size(), accented.size());
    EXPECT_EQ(base, accented.substr(0, base.size()));
    // Each letter is two bytes long, so an odd length would mean that one was split.
    EXPECT_EQ(base.size() % 2, 0u);
}

namespace {

// Runs child in a forked process that reports through a pipe; returns its
// wait status once parent has done its part.
struct Child {
    pid_t pid = -1;
    int fromChild = -1;

    // The child works on its own copy of memory, so faults and signal handlers it sets do not
    // touch the test runner. It leaves through _exit on each path and never returns from here.
    explicit Child(const std::function<void(int toParent)>& body) {
        int pipeEnds[2];
        EXPECT_EQ(::pipe(pipeEnds), 0);
        pid = ::fork();
        if (pid == 0) {
            ::close(pipeEnds[0]);
            try {
                body(pipeEnds[1]);
            } catch (...) {
                ::_exit(99); // never back into the test runner
            }
            ::_exit(0);
        }
        ::close(pipeEnds[1]);
        // The parent has given up its copy of the writing end, without which a read would never
        // see the end of the pipe after the child dies.
        fromChild = pipeEnds[0];
    }
    // The next byte the child sends ('\0' when it is gone).
    char Next() {
        char c = 0;
        // A signal that interrupts the read is no answer, so it is tried again. At the end of the
        // pipe nothing is stored and c stays '\0'.
        while (::read(fromChild, &c, 1) < 0 && errno == EINTR) {
        }
        return c;
    }
    // To be called once: it reaps the child and closes the pipe, after which the pid may belong to
    // another process.
    int Wait() {
        int status = 0;
        ::waitpid(pid, &status, 0);
        ::close(fromChild);
        return status;
    }
};

// The result is dropped on purpose; the ! quiets the compiler's warning about an unused one.
void Tell(int toParent, char c) {
    (void)!::write(toParent, &c, 1);
}

} // namespace

TEST(SafeWrite, AProcessKilledMidWriteLeavesNothing) {
    // Killed outright, an unnamed file simply vanishes. Stopped twice, the
    // second signal removes a hidden name before the process ends.
    struct Case {
        bool unnamed;
        int signal;
        int signals;
    } cases[] = {{true, SIGKILL, 1}, {true, SIGTERM, 2}, {false, SIGTERM, 2}, {false, SIGINT, 2}};
    for (const Case& c : cases)
        for (bool replacing : {false, true}) {
            SCOPED_TRACE(std::string(ModeName(c.unnamed)) + ", signal " + std::to_string(c.signal) +
                         (replacing ? ", replacing" : ", new file"));
            TempDir dir;
            const auto output = dir / "a.bmp";
            if (replacing)
                WriteText(output, "old bytes");
            Child child([&](int toParent) {
                FaultyCalls calls({"none", 1, 0, !c.unnamed, {}});
                // Must come before the child reports 'w', or the parent's signal would end it by
                // default action.
                InstallStopSignals();
                WriteFileSafely(output, [&](TStream& out) {
                    WriteNewContent(out); // three buffers on disk, one pending
                    Tell(toParent, 'w');
                    // The first signal only raises a flag, so the write goes on until the code
                    // asks.
                    while (!StopRequested())
                        ::usleep(1000);
                    // The parent waits for this before signalling again. Two signals of one kind
                    // sent close together can merge into one, and the child would then wait for
                    // ever.
                    Tell(toParent, 's');
                    // The writer never returns, so nothing but the second signal can end the
                    // process.
                    for (;;)
                        ::pause();
                });
            });
            ASSERT_EQ(child.Next(), 'w');
            ::kill(child.pid, c.signal);
            if (c.signals == 2) {
                ASSERT_EQ(child.Next(), 's');
                ::kill(child.pid, c.signal);
            }
            const int status = child.Wait();
            // Killed, the child has no exit code. Stopped, it exits with 130 for SIGTERM as well
            // as SIGINT, not with the 143 a shell would show for SIGTERM.
            if (c.signal == SIGKILL)
                EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL);
            else
                EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 130) << status;
            if (replacing) {
                EXPECT_EQ(ReadAll(output), "old bytes");
                EXPECT_EQ(NamesIn(dir.Path()), std::vector<std::string>{"a.bmp"});
            } else {
                EXPECT_EQ(NamesIn(dir.Path()), std::vector<std::string>{});
            }
        }
}

TEST(SafeWrite, TheCommandLineFinishesTheFileItWritesThenStopsWith130) {
    TempDir sources;
    // One file at a time, so that the stop finds exactly one in flight.
    std::vector<std::string> args{"-o", "", "--overwrite", "yes", "--jobs", "1"};
    for (const char* name : {"one.bmp", "two.bmp", "three.bmp"}) {
        Noise(40, 30).Bitmap().SaveToFile(sources / name);
        args.push_back((sources / name).string());
    }
    for (bool unnamed : {true, false}) {
        SCOPED_TRACE(ModeName(unnamed));
        TempDir out;
        args[1] = out.Path().string();
        // The first write of the run waits for the signal, then goes on.
        Child child([&](int toParent) {
            // A lambda that captures cannot become a plain function pointer, so the pipe's end is
            // passed through a static.
            static int parent;
            parent = toParent;
            FaultyCalls calls({"none", 1, 0, !unnamed, {}});
            // Replaces the write that FaultyCalls has just installed, so it has to come after it.
            WritePathCalls().write = [](int fd, const void* buffer, size_t count) {
                Tell(parent, 'w');
                // Holds the first write until the signal has arrived. Later writes find the flag
                // already raised and go straight through.
                while (!StopRequested())
                    ::usleep(1000);
                return RealFileSystemCalls().write(fd, buffer, count);
            };
            InstallStopSignals();
            std::FILE* null = std::fopen("/dev/null", "w+");
            cli::Console console{null, null, null, false, false};
            ::_exit(cli::Main(args, console));
        });
        // The signal is sent only once a write has begun, so the stop falls inside the first file.
        ASSERT_EQ(child.Next(), 'w');
        ::kill(child.pid, SIGTERM);
        const int status = child.Wait();
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 130) << status;
        // The file in flight is finished, and the two still waiting are not started.
        EXPECT_EQ(NamesIn(out.Path()), std::vector<std::string>{"one.bmp"});
        TBitmap written;
        // Loading it shows that the file is complete, not merely present.
        written.LoadFromFile(out / "one.bmp");
        EXPECT_EQ(written.Width(), 40);
    }
}
