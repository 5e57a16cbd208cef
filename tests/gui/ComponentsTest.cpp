// The drive selector (its choice of volumes and its refusals), the folder and
// file lists it drives, and the numeric label.
#include "GuiTestSupport.h"
#include "components/DriveSelector.h"
#include "components/FolderLists.h"
#include "components/NumericLabel.h"
#include "components/QtPrompts.h"
#include "components/Volumes.h"
#include "platform/ScriptedPrompts.h"
#include "support/TempDir.h"

#include <QAbstractButton>
#include <QApplication>
#include <QLabel>
#include <QMessageBox>
#include <QPushButton>
#include <QSignalSpy>
#include <QTimer>

#include <gtest/gtest.h>

#include <map>
#include <set>

namespace vantile {
namespace {

using test::Q;
using test::TempDir;

// Half of the 18 mounts must survive. \040 is the mount table's octal escape for a space, so
// "CLE\040USB" has to come out as "CLE USB". /data is listed twice, and only its ext4 line can
// give the expected fixed disk, not the autofs one before it.
TEST(Volumes, KeepsWhatAUserWorksWithAndLeavesTheSystemsMounts) {
    const char* table = "proc /proc proc rw 0 0\n"
                        "sysfs /sys sysfs rw 0 0\n"
                        "/dev/sda2 / ext4 rw,relatime 0 0\n"
                        "/dev/sda3 /home ext4 rw 0 0\n"
                        "/dev/sda1 /boot/efi vfat rw 0 0\n"
                        "tmpfs /run tmpfs rw,nosuid 0 0\n"
                        "tmpfs /tmp tmpfs rw 0 0\n"
                        "tmpfs /opt/ro tmpfs ro,nosuid 0 0\n"
                        "/dev/sdb1 /media/bob/CLE\\040USB vfat rw 0 0\n"
                        "/dev/sdc1 /mnt/usb ext4 rw 0 0\n"
                        "/dev/sr0 /mnt/cd iso9660 ro 0 0\n"
                        "//srv/Partage /mnt/partage cifs rw 0 0\n"
                        "srv:/export /net/srv nfs4 rw 0 0\n"
                        "/dev/loop3 /snap/core/1 squashfs ro 0 0\n"
                        "/dev/sda2 /etc/hosts ext4 rw 0 0\n"
                        "overlay /var/lib/docker/overlay2/x/merged overlay rw 0 0\n"
                        "systemd-1 /data autofs rw 0 0\n"
                        "/dev/sda4 /data ext4 rw 0 0\n";
    // Fixed answers about paths and devices. /etc/hosts is the one path answered with false, and
    // its mount must disappear although its device also holds "/". /dev/sdc1 is the one device
    // answered with true, which sets /mnt/usb apart from the other ext4 mounts as removable;
    // /dev/sdb1 must be removable without that answer.
    const VolumeFacts facts{[](const std::string& path) { return path != "/etc/hosts"; },
                            [](const std::string& device) { return device == "/dev/sdc1"; }};
    const std::vector<Volume> volumes = SelectUserVolumes(ParseMountTable(table), facts);

    // Keyed by mount point, so this comparison checks the selection and the kinds but not the
    // order, which the last two checks look at.
    std::map<std::string, DriveKind> kinds;
    for (const Volume& v : volumes)
        kinds[v.mountPoint] = v.kind;
    const std::map<std::string, DriveKind> expected = {{"/", DriveKind::Fixed},
                                                       {"/data", DriveKind::Fixed},
                                                       {"/home", DriveKind::Fixed},
                                                       {"/media/bob/CLE USB", DriveKind::Removable},
                                                       {"/mnt/cd", DriveKind::CdRom},
                                                       {"/mnt/partage", DriveKind::Remote},
                                                       {"/mnt/usb", DriveKind::Removable},
                                                       {"/net/srv", DriveKind::Remote},
                                                       {"/tmp", DriveKind::RamDisk}};
    EXPECT_EQ(kinds, expected);
    ASSERT_FALSE(volumes.empty());
    EXPECT_EQ(volumes.front().mountPoint, "/"); // in order, like drive letters
    // Sixth in mount point order, after /, /data, /home, /media/bob/CLE USB and /mnt/cd.
    EXPECT_EQ(volumes[5].networkName, "//srv/Partage");
}

// Checks the texts built from a volume's fields, without any widget. The kind text is not a plain
// translation of the kind: a readable removable volume shows its path alone, while a remote one
// without a network name shows "Disque dur amovible".
TEST(Volumes, ItemAndInformationTexts) {
    const Volume home{"/home", DriveKind::Fixed, "/dev/sda3", ""};
    const Volume stick{"/media/bob/KEY", DriveKind::Removable, "/dev/sdb1", ""};
    const Volume share{"/mnt/partage", DriveKind::Remote, "//Srv/Partage", "//Srv/Partage"};
    const Volume nameless{"/mnt/x", DriveKind::Remote, "none", ""};
    const Volume disc{"/mnt/cd", DriveKind::CdRom, "/dev/sr0", ""};
    const Volume ram{"/tmp", DriveKind::RamDisk, "tmpfs", ""};
    struct Case {
        // A reference, so the volumes above must outlive the table; they are locals of the same
        // test.
        const Volume& volume;
        bool readable;
        TextCase textCase;
        std::string text;
    };
    const Case cases[] = {
        {home, true, TextCase::Lower, "/home  Disque dur"},
        {home, false, TextCase::Lower, "/home"}, // unreadable: no kind text
        {stick, true, TextCase::Lower, "/media/bob/KEY"},
        {share, true, TextCase::Lower, "/mnt/partage  //srv/partage"},
        {share, true, TextCase::Upper, "/MNT/PARTAGE  //SRV/PARTAGE"},
        {nameless, true, TextCase::Lower, "/mnt/x  Disque dur amovible"},
        {disc, true, TextCase::Lower, "/mnt/cd  CD-Rom"},
        {disc, false, TextCase::Lower, "/mnt/cd"},
        {ram, true, TextCase::Lower, "/tmp  Disque virtuel"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(DriveItemText(c.volume, c.readable, c.textCase), c.text);

    // An empty label still leaves the two separating spaces. The number is above 2147483647, so it
    // would come out negative if it passed through a signed 32-bit integer.
    EXPECT_EQ(VolumeInfoText({"", 4000000000u}), "  4000000000");
    EXPECT_EQ(VolumeInfoText({"DATA", 7}), "DATA  7");
    // Without a label the last folder of the mount point serves as the name, and the root has none
    // to offer.
    EXPECT_EQ(VolumeDisplayName("/media/bob/KEY", ""), "KEY");
    EXPECT_EQ(VolumeDisplayName("/", ""), "");
    EXPECT_EQ(VolumeDisplayName("/", "Systeme"), "Systeme");
    EXPECT_EQ(NotReadyMessage("/mnt/cd"), "L'unité [/mnt/cd] n'est pas prete !");

    const std::vector<Volume> volumes = {{"/", DriveKind::Fixed, "", ""}, home};
    // Both volumes contain this path and the deeper one wins. The match goes by whole folder
    // names: "/homework" starts with the letters of "/home" but belongs to "/".
    EXPECT_EQ(VolumeContaining(volumes, "/home/bob/photos")->mountPoint, "/home");
    EXPECT_EQ(VolumeContaining(volumes, "/homework")->mountPoint, "/");
    EXPECT_EQ(VolumeContaining(volumes, "/home")->mountPoint, "/home");
}

// Volumes over temporary folders; the ones named in notReady cannot be read.
class FakeVolumes : public VolumeSource {
public:
    // The counter is borrowed, not owned, so it must outlive this object. It belongs to the test
    // because the selector takes ownership of the source.
    FakeVolumes(std::vector<Volume> volumes, std::set<std::string> notReady, int* reads)
        : volumes_(std::move(volumes)), notReady_(std::move(notReady)), reads_(reads) {}
    std::vector<Volume> ListVolumes() override { return volumes_; }
    std::optional<VolumeInfo> ReadInfo(const Volume& volume) override {
        // Counted before the readiness check, so attempts on a volume that is not ready are
        // included.
        ++*reads_;
        if (notReady_.count(volume.mountPoint))
            return std::nullopt;
        // The label carries the length of the mount point, which tells the fixture's volumes
        // apart: the home folder's path is two characters longer than the cd folder's.
        return VolumeInfo{"VOL" + std::to_string(volume.mountPoint.size()), 4000000000u};
    }

private:
    std::vector<Volume> volumes_;
    std::set<std::string> notReady_;
    int* reads_;
};

// Sets up a selector over three volumes, in this order: the temporary folder, "home" inside it,
// and "cd", which cannot be read. The first contains the other two, so a path under "home" lies on
// two volumes at once. The tests use the positions 1 for "home" and 2 for "cd".
class DriveSelector : public ::testing::Test {
protected:
    void SetUp() override {
        std::filesystem::create_directories(tmp / "home" / "bob");
        std::filesystem::create_directories(tmp / "cd");
        home = (tmp / "home").string();
        cd = (tmp / "cd").string();
        combo = std::make_unique<TDriveSupComboBox>(
            nullptr, std::make_unique<FakeVolumes>(
                         std::vector<Volume>{{tmp.Path().string(), DriveKind::Fixed, "", ""},
                                             {home, DriveKind::Fixed, "", ""},
                                             {cd, DriveKind::CdRom, "/dev/sr0", ""}},
                         std::set<std::string>{cd}, &reads));
        combo->SetPrompts(&prompts);
        combo->SetDirList(&dirList);
        combo->SetInfoDrive(&info);
    }

    // Members are destroyed in reverse order, so the selector, declared last, goes first, while
    // the prompts, folder list, label and counter whose addresses it was given still exist. The
    // temporary folder is removed after them all.
    TempDir tmp{"vantile-drives"};
    std::string home, cd;
    int reads = 0;
    ScriptedPrompts prompts;
    TDirectoryListBox dirList;
    QLabel info;
    std::unique_ptr<TDriveSupComboBox> combo;
};

TEST_F(DriveSelector, ChoosingAVolumeSwitchesTheFolderListAndShowsItsIdentity) {
    // Attached after SetUp, so signals sent while the selector was being built are not counted.
    QSignalSpy changes(combo.get(), &TDriveSupComboBox::Change);
    combo->ChooseDrive(home);
    EXPECT_EQ(dirList.Directory(), Q(home));
    EXPECT_EQ(info.text(),
              QString::fromStdString("VOL" + std::to_string(home.size()) + "  4000000000"));
    EXPECT_EQ(combo->currentText(), Q(home) + "  Disque dur");
    EXPECT_EQ(changes.count(), 1);

    // The same volume again changes nothing and reads nothing.
    const int readsBefore = reads;
    combo->ChooseDrive(home);
    EXPECT_EQ(changes.count(), 1);
    EXPECT_EQ(reads, readsBefore);
}

// A refusal must leave no trace: after one warning with a single OK button, the selected volume,
// the list position, the folder and the identity text are all those of "home" again.
TEST_F(DriveSelector, AVolumeThatIsNotReadyIsRefusedAndThePreviousOneComesBack) {
    combo->ChooseDrive(home);
    const QString infoBefore = info.text();
    EXPECT_EQ(combo->itemText(2), Q(cd)); // listed without its kind's text

    combo->ChooseDrive(cd);
    // Stops the test here if no question was asked, since the next lines index the first one.
    ASSERT_EQ(prompts.questions.size(), 1u);
    EXPECT_EQ(prompts.questions[0].kind, MsgKind::Warning);
    EXPECT_EQ(prompts.questions[0].text, "L'unité [" + cd + "] n'est pas prete !");
    EXPECT_EQ(prompts.questions[0].buttons, MsgButton::OK);
    EXPECT_EQ(combo->CurrentDrive(), home);
    EXPECT_EQ(combo->currentIndex(), 1);
    EXPECT_EQ(dirList.Directory(), Q(home));
    EXPECT_EQ(info.text(), infoBefore);
}

// Here the folder list leads and the selector follows. Moving up to the temporary folder leaves
// "home" for the volume around it; entering "home/bob" must pick "home" again, although the outer
// volume contains that path too.
TEST_F(DriveSelector, FollowsTheFolderListOntoAnotherVolume) {
    combo->ChooseDrive(home);
    dirList.SetDirectory(Q(tmp.Path()));
    EXPECT_EQ(combo->CurrentDrive(), tmp.Path().string());
    dirList.SetDirectory(Q(tmp / "home" / "bob"));
    EXPECT_EQ(combo->CurrentDrive(), home);
    EXPECT_TRUE(prompts.questions.empty());
}

TEST(FolderList, OneClickEntersAFolderAndTheFileListFollows) {
    TempDir tmp("vantile-folders");
    std::filesystem::create_directories(tmp / "a" / "deeper");
    std::filesystem::create_directories(tmp / "c");
    std::filesystem::create_directories(tmp / ".hidden");
    test::WriteBytes(tmp / "a" / "x.bmp", "x");
    TDirectoryListBox dirList;
    TFileListBox files;
    // The file list is never given a folder directly in this test; what it shows later comes
    // through this link.
    dirList.SetFileList(&files);
    dirList.resize(300, 600);
    dirList.show();
    dirList.SetDirectory(Q(tmp.Path()));
    EXPECT_NE(test::FindFolderItem(&dirList, "c"), nullptr);
    EXPECT_EQ(test::FindFolderItem(&dirList, ".hidden"), nullptr);

    // Attached after the first SetDirectory, so the single change counted below is the click's
    // own.
    QSignalSpy changes(&dirList, &TDirectoryListBox::Change);
    test::ClickItem(&dirList, test::FindFolderItem(&dirList, "a"));
    EXPECT_EQ(dirList.Directory(), Q(tmp / "a"));
    EXPECT_EQ(changes.count(), 1);
    // The folder also holds "deeper", so a count of one shows that subfolders stay out of the file
    // list.
    ASSERT_EQ(files.count(), 1);
    EXPECT_EQ(files.EntryName(0), "x.bmp");
    EXPECT_NE(test::FindFolderItem(&dirList, "deeper"), nullptr);

    // An opened parent is one click away too.
    test::ClickItem(&dirList, test::FindFolderItem(&dirList, Q(tmp.Path().filename())));
    EXPECT_EQ(dirList.Directory(), Q(tmp.Path()));
}

TEST(FileList, ShowsTheFilesOfTheMaskAndSignalsOnlyTheUsersClicks) {
    TempDir tmp("vantile-files");
    for (const char* name : {"b.BMP", "a.jpg", "notes.txt", "C.gif"})
        test::WriteBytes(tmp / name, "x");
    TFileListBox files;
    files.SetMask("*.bmp;*.jpg;*.gif");
    files.SetDirectory(Q(tmp.Path()));
    ASSERT_EQ(files.count(), 3);
    // Neither the mask nor the order depends on case: "*.bmp" takes "b.BMP", and "C.gif" comes
    // last, where a comparison by character code would put it first.
    EXPECT_EQ(files.EntryName(0), "a.jpg");
    EXPECT_EQ(files.EntryName(1), "b.BMP");
    EXPECT_EQ(files.EntryName(2), "C.gif");

    files.resize(200, 200);
    files.show();
    QSignalSpy clicks(&files, &TFileListBox::Click);
    // Selects all three entries from code, which must send no Click. It also gives the plain click
    // below something to undo, as the count has to fall from three to one.
    files.selectAll();
    EXPECT_EQ(clicks.count(), 0);
    test::ClickEntry(&files, 1);
    EXPECT_EQ(clicks.count(), 1);
    EXPECT_EQ(files.SelectedCount(), 1);
    EXPECT_EQ(files.CurrentName(), "b.BMP");
    // With Control held the click adds to the selection, so entries 1 and 2 are selected and entry
    // 0 stays out.
    test::ClickEntry(&files, 2, Qt::ControlModifier);
    EXPECT_EQ(files.SelectedCount(), 2);
    EXPECT_TRUE(files.EntrySelected(2));
    EXPECT_FALSE(files.EntrySelected(0));
}

TEST(LabelNum, ShowsTheNumberInDecimalAndKeepsItsCaptionUntilThen) {
    TLabelNum label;
    label.setText("COMPRESSION");
    EXPECT_EQ(label.text(), "COMPRESSION");
    // The number starts at 0 while the caption is still showing, so a Number() of 0 does not mean
    // that a 0 is displayed.
    EXPECT_EQ(label.Number(), 0);
    EXPECT_FALSE(label.ReelFormate());
    // Zero comes last, after another number, so the label must really change to "0" instead of
    // going blank or keeping "-12".
    for (const auto& [number, text] : {std::pair{7, "7"}, {-12, "-12"}, {0, "0"}}) {
        label.ShowNumber(number);
        EXPECT_EQ(label.text(), text);
        EXPECT_EQ(label.Number(), number);
    }
}

} // namespace
} // namespace vantile

namespace vantile {
namespace {

// The overwrite question shows every answer, and Enter keeps the file.
TEST(MessageBox, OverwriteQuestionOffersEveryAnswerAndEnterMeansNo) {
    QtPrompts prompts;
    QStringList captions;
    QString defaultCaption;
    // Ask does not return until the box is answered, so the answering code is queued first and
    // runs from the event loop of the open box. Capturing locals by reference works because Ask is
    // still running in this scope at that time.
    QTimer::singleShot(0, [&] {
        auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
        ASSERT_NE(box, nullptr);
        // The captions and the default button are read before the key press, which closes the box.
        for (QAbstractButton* button : box->buttons())
            captions << button->text();
        defaultCaption = box->defaultButton()->text();
        // Return goes to the box itself and not to a chosen button, so the answer depends on which
        // button is the default.
        QTest::keyClick(box, Qt::Key_Return);
    });
    const MsgButton answer = prompts.Ask(MsgKind::Confirmation, "Le fichier existe !",
                                         MsgButton::Yes | MsgButton::No | MsgButton::YesToAll |
                                             MsgButton::NoToAll | MsgButton::Abort);
    EXPECT_EQ(answer, MsgButton::No);
    EXPECT_EQ(defaultCaption, "Non");
    // The order of the buttons is compared as well as their texts.
    EXPECT_EQ(captions, (QStringList{"Oui", "Non", "Oui pour tous", "Non pour tous", "Abandon"}));
}

} // namespace
} // namespace vantile
