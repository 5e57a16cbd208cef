// The dimensions, JPEG quality, destination and transformations dialogs.
#include "GuiTestSupport.h"
#include "app/DestinationDialog.h"
#include "app/JpegQualityDialog.h"
#include "app/SizeDialog.h"
#include "app/TextChecks.h"
#include "app/TransformDialog.h"
#include "components/NumericLabel.h"
#include "convert/Presets.h"
#include "platform/ScriptedPrompts.h"
#include "support/TempDir.h"

#include <QColorDialog>
#include <QComboBox>
#include <QFileDialog>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QSlider>
#include <QSpinBox>
#include <QTimer>

#include <gtest/gtest.h>

#include <functional>
#include <optional>

namespace vantile {
namespace {

using test::Q;
using test::TempDir;

// Drives the size, JPEG quality, destination and transformations dialogs through their public
// widgets, then checks what they display and what they hand back. Nested dialogs, name questions
// and message boxes are replaced by callbacks and ScriptedPrompts, so a test supplies the user's
// answer before the action that asks for it. Two tests enter a real modal loop; they queue a
// zero-delay timer first, because the call does not return until the dialog closes. The
// transformations tests compare whole settings as text, so an unexpected change in another setting
// fails as well.
TEST(IsIntegerText, DigitsAndMinusSignsAnywhere) {
    // The check looks at characters, not at number grammar: "12-3" and "--" pass, while an empty
    // text and a lone "-" fail. A true result therefore does not promise that the text converts to
    // a number.
    const std::pair<const char*, bool> cases[] = {
        {"", false},    {"-", false}, {"0", true},   {"800", true}, {"-12", true},
        {"12-3", true}, {"--", true}, {"1a", false}, {" 1", false}, {"1.5", false}};
    for (const auto& [text, expected] : cases)
        EXPECT_EQ(IsIntegerText(text), expected) << '"' << text << '"';
}

// Replaces a spin edit's text the way a user does: select it all, then type.
void TypeInto(QSpinBox* spin, const QString& text) {
    spin->setFocus();
    // The selection makes the first key replace the old number; without it the new digits would be
    // added to the digits already there.
    spin->selectAll();
    // Keys arrive one at a time, so the dialog reacts to each intermediate value: typing 3000
    // passes through 3, 30 and 300.
    QTest::keyClicks(spin, text);
}

TEST(DimensionsDialog, WarnsAboveEightMegapixelsWithoutRefusing) {
    TFicheDimensions dialog;
    // Called by hand because this test never shows the dialog.
    dialog.FormShow();
    TypeInto(dialog.SpinEdit1, "3000");
    TypeInto(dialog.SpinEdit2, "2667"); // 8,001,000
    EXPECT_EQ(dialog.Label2->text(), "Le total dépasse 8 Méga pixel");
    // The warning is both a text and a red background, so both must appear and disappear together.
    EXPECT_EQ(dialog.Label2->palette().color(QPalette::Window), QColor(Qt::red));

    TypeInto(dialog.SpinEdit1, "2999"); // 7,998,333: the banner goes
    EXPECT_EQ(dialog.Label2->text(), "");
    // Compared with the dialog's own background instead of a fixed grey, since that colour depends
    // on the style in use.
    EXPECT_EQ(dialog.Label2->palette().color(QPalette::Window),
              dialog.palette().color(QPalette::Window));

    TypeInto(dialog.SpinEdit1, "3000");
    TypeInto(dialog.SpinEdit2, "3000"); // 9,000,000 is still accepted
    EXPECT_FALSE(dialog.Label2->text().isEmpty());
    // The banner is advice only: the values are handed back as typed, not reduced to fit under the
    // limit.
    EXPECT_EQ(dialog.WidthValue(), 3000);
    EXPECT_EQ(dialog.HeightValue(), 3000);

    TypeInto(dialog.SpinEdit1, "16384"); // today's screens and prints go beyond 3000
    EXPECT_EQ(dialog.WidthValue(), 16384);
    EXPECT_EQ(dialog.SpinEdit1->maximum(), 16384);
}

TEST(DimensionsDialog, OnlyDigitsAndBackspaceAreTyped) {
    TFicheDimensions dialog;
    // The letters and the minus sign are dropped as they are typed, so "1a2-b0" leaves "120".
    TypeInto(dialog.SpinEdit1, "1a2-b0");
    EXPECT_EQ(dialog.SpinEdit1->text(), "120");
    QTest::keyClick(dialog.SpinEdit1, Qt::Key_Backspace);
    EXPECT_EQ(dialog.SpinEdit1->text(), "12");
    EXPECT_EQ(dialog.CurrentWidth(), 12); // the width as typed decides the banner
    EXPECT_EQ(dialog.WidthValue(), 12);
    QTest::keyClick(dialog.SpinEdit1, Qt::Key_Backspace);
    // The field goes from "12" to "1" and then to empty, which is the state the next check needs.
    QTest::keyClick(dialog.SpinEdit1, Qt::Key_Backspace);
    EXPECT_EQ(dialog.WidthValue(), TFicheDimensions::kMinimum); // no number reads as 10
}

TEST(DimensionsDialog, KeepsTheValuesBetweenShowings) {
    TFicheDimensions dialog;
    // exec() blocks, so the typing is queued beforehand and runs once the dialog's own event loop
    // starts.
    QTimer::singleShot(0, &dialog, [&] {
        TypeInto(dialog.SpinEdit1, "1024");
        dialog.BitBtn1->click();
    });
    EXPECT_EQ(dialog.exec(), QDialog::Accepted);
    // The second showing is closed without typing, so the width checked afterwards can only come
    // from the first one.
    QTimer::singleShot(0, &dialog, [&] { dialog.BitBtn1->click(); });
    dialog.exec();
    EXPECT_EQ(dialog.CurrentWidth(), 1024); // taken when shown again
    // The height was never typed, so it keeps its starting value while the width changes.
    EXPECT_EQ(dialog.CurrentHeight(), 600);
}

// Opens the quality dialog on a quality and reports where the scale stood.
struct QualityOpening {
    // The slider position, the gauge and the printed number. The gauge runs against the slider and
    // the two add up to 16: step 4 shows 12, step 10 shows 6.
    int step, bar, number;
};

TEST(QualityDialog, StepsMapToQualityBarAndNumber) {
    struct Case {
        int quality;
        QualityOpening opening;
        // The quality after OK, which may differ from the one passed in: 55 opens at step 6 and
        // comes back as 50.
        int afterOk;
    };
    // A step stands for the quality (11 - step) x 10, so step 1 is 100, step 4 is 70 and step 10
    // is 10. Values between two steps take the lower quality.
    const Case cases[] = {
        {100, {1, 15, 1}, 100}, {70, {4, 12, 4}, 70}, {55, {6, 10, 6}, 50},
        {10, {10, 6, 10}, 10},  {5, {10, 6, 10}, 10}, // 1 to 9 sit at the last step
        {0, {1, 15, 1}, 100},                         // out of range counts as 100
        {250, {1, 15, 1}, 100}};
    for (const Case& c : cases) {
        int quality = c.quality;
        // Cleared for each case, so a callback that was not run would leave zeros and fail.
        QualityOpening seen{};
        // The callback takes the place of the modal loop. It sees the dialog already set from the
        // quality, and its return value decides whether the quality is written back.
        ShowQualityDialog(quality, nullptr, [&](QDialog& dialog) {
            // This name hides the integer outside; that integer is changed by ShowQualityDialog,
            // not by the callback.
            auto& quality = static_cast<TFicheCompression&>(dialog);
            seen = {quality.TrackBar1->value(), quality.ProgressBar1->value(),
                    quality.LabelNum1->Number()};
            return int(QDialog::Accepted);
        });
        EXPECT_EQ(seen.step, c.opening.step) << c.quality;
        EXPECT_EQ(seen.bar, c.opening.bar) << c.quality;
        EXPECT_EQ(seen.number, c.opening.number) << c.quality;
        EXPECT_EQ(quality, c.afterOk) << c.quality;
    }
}

TEST(QualityDialog, MovingRestoringAndClosingWithoutOk) {
    int quality = 100;
    ShowQualityDialog(quality, nullptr, [](QDialog& dialog) {
        static_cast<TFicheCompression&>(dialog).TrackBar1->setValue(4);
        return int(QDialog::Accepted);
    });
    EXPECT_EQ(quality, 70);

    // 55 lies between two steps. The restore button brings back the opening step, 6, and not the
    // exact number, so accepting afterwards gives 50.
    quality = 55;
    ShowQualityDialog(quality, nullptr, [](QDialog& dialog) {
        auto& quality = static_cast<TFicheCompression&>(dialog);
        quality.TrackBar1->setValue(9);
        EXPECT_EQ(quality.LabelNum1->text(), "9");
        EXPECT_EQ(quality.ProgressBar1->value(), 7);
        quality.BtRetablir->click();
        EXPECT_EQ(quality.TrackBar1->value(), 6);
        return int(QDialog::Accepted);
    });
    EXPECT_EQ(quality, 50);

    // The slider is moved to the step for quality 10, but a rejected dialog must leave the
    // caller's 50 alone.
    ShowQualityDialog(quality, nullptr, [](QDialog& dialog) {
        static_cast<TFicheCompression&>(dialog).TrackBar1->setValue(10);
        return int(QDialog::Rejected);
    });
    EXPECT_EQ(quality, 50);
}

TEST(QualityDialog, RunsModallyUntilOk) {
    int quality = 100;
    // No callback is passed this time, so the dialog runs its real loop. The timer fires inside
    // that loop and finds the dialog as the active modal widget.
    QTimer::singleShot(0, [] {
        auto* quality = qobject_cast<TFicheCompression*>(QApplication::activeModalWidget());
        ASSERT_NE(quality, nullptr);
        quality->TrackBar1->setValue(3);
        quality->BtOK->click();
    });
    ShowQualityDialog(quality, nullptr);
    EXPECT_EQ(quality, 80);
}

// Gives each test a destination dialog standing in a fresh temporary folder that already holds a
// subfolder "existing". Message boxes go to the scripted prompts, and the name question is
// answered by whatever Answer last installed.
class DestinationDialog : public ::testing::Test {
protected:
    void SetUp() override {
        std::filesystem::create_directories(tmp / "existing");
        dialog.SetPrompts(&prompts);
        // Counts the notifications that a folder was created, so a test can tell a refusal from a
        // creation.
        dialog.SetFolderCreated([this] { ++refreshes; });
        dialog.DirectoryListBox1->SetDirectory(Q(tmp.Path()));
    }
    // Installs the reply to the next name questions; an empty optional stands for a cancelled
    // question. The name is captured by value because the question comes after this call has
    // returned.
    void Answer(std::optional<QString> name) {
        dialog.SetNameAsker([name, this](const QString& caption, const QString& prompt) {
            askedCaption = caption;
            askedPrompt = prompt;
            return name;
        });
    }
    // The folder with its closing slash, as the dialog writes it in its prompt and messages.
    std::string Base() const { return tmp.Path().string() + "/"; }

    // Members are destroyed in reverse order, so the dialog goes before the prompts it points to
    // and before the folder it shows.
    TempDir tmp{"vantile-destination"};
    ScriptedPrompts prompts;
    TForm2 dialog;
    int refreshes = 0;
    QString askedCaption, askedPrompt;
};

TEST_F(DestinationDialog, RefusesCancelledAndExistingNames) {
    struct Case {
        std::optional<QString> name;
        // The path named in the message. A cancelled question adds nothing to the current folder,
        // so that folder itself is reported as existing.
        std::string shown;
    };
    const Case cases[] = {{std::nullopt, Base()}, {"existing", Base() + "existing"}};
    for (const Case& c : cases) {
        // Emptied for each case, so index 0 below is the message of this case.
        prompts.questions.clear();
        Answer(c.name);
        dialog.BitBtn3Click();
        EXPECT_EQ(askedCaption, "NOUVEAU REPERTOIRE");
        EXPECT_EQ(askedPrompt, Q(Base()));
        ASSERT_EQ(prompts.questions.size(), 1u);
        EXPECT_EQ(prompts.questions[0].kind, MsgKind::Error);
        EXPECT_EQ(prompts.questions[0].text,
                  "Le répertoire !\r\n" + c.shown + "\n\r existe déja. Choisissez un nouveau");
    }
    EXPECT_EQ(refreshes, 0);
    // A refusal leaves the earlier choice in place.
    EXPECT_EQ(dialog.ResultFolder(), Q(tmp.Path()));
}

TEST_F(DestinationDialog, RefusesAFolderWhoseParentIsMissing) {
    Answer("missing/child");
    dialog.BitBtn3Click();
    ASSERT_EQ(prompts.questions.size(), 1u);
    EXPECT_EQ(prompts.questions[0].text, "Impossible de créer le répertoire !\r\n" + Base() +
                                             "missing/child\n\rVérifiez la validité du chemin.");
    // Only the last level would be created; the absent parent must not be left behind by the
    // refused attempt.
    EXPECT_FALSE(std::filesystem::exists(tmp / "missing"));
}

TEST_F(DestinationDialog, ANewFolderBecomesTheChoice) {
    dialog.DirectoryListBox1->SetDirectory(Q(tmp / "existing"));
    Answer("existing"); // the same name under another folder is fine
    dialog.BitBtn3Click();
    EXPECT_TRUE(prompts.questions.empty());
    EXPECT_TRUE(std::filesystem::is_directory(tmp / "existing" / "existing"));
    EXPECT_EQ(dialog.ResultFolder(), Q(tmp / "existing" / "existing"));
    // The file list has moved to the new folder too, and that folder is empty.
    EXPECT_EQ(dialog.FileListBox1->count(), 0);
    EXPECT_EQ(refreshes, 1);
}

// Each choice of the dialog gives its setting, and settings shown again give
// the same choices: the lines are the preset's.
TEST(TransformDialog, ItsChoicesMakeTheSettingsAndShowThemBack) {
    // A size with both a width and a height is needed here, because crop and pad are not available
    // without a box.
    ConversionSettings boxed;
    boxed.SizeChoice = SizeChoice::Size800x600;
    struct Case {
        // The lines expected in the settings text. Values left at their defaults are not listed,
        // so choosing the pad alone gives just "pad = white".
        const char* lines;
        std::function<void(TFicheTransformations&)> choose;
    };
    const Case cases[] = {
        {"crop = true\ngravity = north\n",
         [](TFicheTransformations& d) {
             // Entry 1 of this list fills the box and crops, entry 2 pads; entry 0 leaves the
             // exact box off.
             d.ComboBox->setCurrentIndex(1);
             d.ComboGravity->setCurrentIndex(1);
         }},
        {"pad = white\n", [](TFicheTransformations& d) { d.ComboBox->setCurrentIndex(2); }},
        {"pad = transparent\ngravity = southwest\n",
         [](TFicheTransformations& d) {
             d.ComboBox->setCurrentIndex(2);
             d.ComboPad->setCurrentIndex(d.ComboPad->findText(QStringLiteral("Transparent")));
             d.ComboGravity->setCurrentIndex(8);
         }},
        {"pad = #336699\n",
         [](TFicheTransformations& d) {
             d.ComboBox->setCurrentIndex(2);
             d.SetPadColour({.rgb = {0x33, 0x66, 0x99}});
         }},
        {"rotate = 270\nflip = horizontal\n",
         [](TFicheTransformations& d) {
             d.ComboRotate->setCurrentIndex(3);
             d.ComboFlip->setCurrentIndex(1);
         }},
        {"rotate = 90\nflip = vertical\n",
         [](TFicheTransformations& d) {
             d.ComboRotate->setCurrentIndex(1);
             d.ComboFlip->setCurrentIndex(2);
         }},
        {"dpi = 300\nbackground = navy\n",
         [](TFicheTransformations& d) {
             d.SpinDpi->setValue(300);
             d.ComboBackground->setCurrentIndex(d.ComboBackground->findText("Bleu marine"));
         }},
        {"background = #fe0102\n",
         [](TFicheTransformations& d) {
             d.SetBackground({0xfe, 0x01, 0x02});
         }},
        {"watermark = /tmp/logo.png\nwatermark-position = northwest\nwatermark-opacity = "
         "40\nwatermark-scale = 25\n",
         [](TFicheTransformations& d) {
             // The spaces around the path are deliberate: they must be gone from the setting.
             d.EditWatermark->setText(QStringLiteral(" /tmp/logo.png "));
             d.ComboWatermarkPosition->setCurrentIndex(6);
             d.SpinOpacity->setValue(40);
             d.SpinScale->setValue(25);
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.lines);
        TFicheTransformations dialog;
        dialog.Open(boxed);
        c.choose(dialog);
        // Starts from the settings the dialog was opened on, so the differences found below come
        // from WriteTo.
        ConversionSettings chosen = boxed;
        dialog.WriteTo(chosen);
        const std::string text = SettingsText(chosen);
        // The case's lines and nothing else differ from the settings opened.
        ConversionSettings fromLines = boxed;
        // The expected settings are read from the case's lines under their section header, then
        // written out again, so both sides of the comparison have the same form.
        ReadSettingsText(std::string("[conversion]\n") + c.lines, fromLines);
        EXPECT_EQ(text, SettingsText(fromLines));

        // Shown again, the dialog gives the same settings.
        TFicheTransformations again;
        again.Open(chosen);
        ConversionSettings back = boxed;
        again.WriteTo(back);
        EXPECT_EQ(SettingsText(back), text);
        EXPECT_EQ(again.ComboBox->currentIndex(), dialog.ComboBox->currentIndex());
        // The visible entries are compared as well as the settings, which catches a colour that is
        // kept but shown under the wrong entry.
        EXPECT_EQ(again.ComboPad->currentText(), dialog.ComboPad->currentText());
        EXPECT_EQ(again.ComboBackground->currentText(), dialog.ComboBackground->currentText());
    }
}

// Transparent is a pad colour only, and the exact box asks for a size with a
// box and says what it does to "Tenir dans le cadre".
TEST(TransformDialog, TheExactBoxNeedsABoxAndEndsTheFit) {
    TFicheTransformations dialog;
    EXPECT_EQ(dialog.ComboBackground->findData(QStringLiteral("transparent")), -1);
    EXPECT_NE(dialog.ComboPad->findData(QStringLiteral("transparent")), -1);

    // A box needs two fixed sides. Percentages and single-edge sizes give none, and neither does
    // keeping the original size.
    const std::pair<SizeChoice, bool> sizes[] = {
        {SizeChoice::NoResize, false}, {SizeChoice::Size120x90, true},
        {SizeChoice::Custom, true},    {SizeChoice::Percent, false},
        {SizeChoice::LongEdge, false}, {SizeChoice::ShortEdge, false}};
    for (const auto& [size, box] : sizes) {
        ConversionSettings settings;
        settings.SizeChoice = size;
        // The same dialog is reopened for each size, so the choice left by the previous round must
        // not leak into this one.
        dialog.Open(settings);
        EXPECT_EQ(dialog.ComboBox->isEnabled(), box) << int(size);
        EXPECT_EQ(dialog.LabelBoxNote->text().isEmpty(), box) << int(size);
        // Code can still change a disabled list. With no box, the forced choice has to be dropped
        // by WriteTo, leaving Crop false.
        dialog.ComboBox->setCurrentIndex(1);
        dialog.WriteTo(settings);
        EXPECT_EQ(settings.Crop, box) << int(size);
        EXPECT_EQ(SettingsProblem(settings), "") << int(size);
    }

    ConversionSettings fitted;
    fitted.SizeChoice = SizeChoice::Size640x480;
    fitted.FitInside = true;
    dialog.Open(fitted);
    EXPECT_TRUE(dialog.LabelBoxNote->text().isEmpty());
    // The pad colour has no use until padding is chosen, so its list stays disabled until then.
    EXPECT_FALSE(dialog.ComboPad->isEnabled());
    dialog.ComboBox->setCurrentIndex(2);
    EXPECT_EQ(dialog.LabelBoxNote->text(), "« Tenir dans le cadre » sera décoché.");
    EXPECT_TRUE(dialog.ComboPad->isEnabled());
    // Writing the pad also clears FitInside, since the two together would not pass
    // SettingsProblem.
    dialog.WriteTo(fitted);
    EXPECT_TRUE(fitted.Pad.has_value());
    EXPECT_FALSE(fitted.FitInside);
    EXPECT_EQ(SettingsProblem(fitted), "");
}

// "Autre couleur…" asks the colour dialog; cancelled, the colour shown stays.
TEST(TransformDialog, AnOtherColourComesFromTheColourDialog) {
    TFicheTransformations dialog;
    // The colour the user will pick; once emptied, it stands for cancelling the colour dialog.
    std::optional<QColor> answer = QColor(0x12, 0x34, 0x56);
    dialog.SetModalRunner([&](QDialog& shown) {
        auto* colours = qobject_cast<QColorDialog*>(&shown);
        if (!colours || !answer)
            return int(QDialog::Rejected);
        colours->setCurrentColor(*answer);
        return int(QDialog::Accepted);
    });
    auto chooseOther = [&] {
        // The entry that asks for another colour is the last one. The count is read anew at each
        // use, as a chosen colour may have been added to the list.
        const int other = dialog.ComboBackground->count() - 1;
        dialog.ComboBackground->setCurrentIndex(other);
        // Qt emits activated for a user's choice, not for setCurrentIndex, so the test emits it
        // itself.
        emit dialog.ComboBackground->activated(other);
    };
    chooseOther();
    EXPECT_EQ(dialog.ComboBackground->currentText(), "#123456");
    answer.reset();
    chooseOther();
    EXPECT_EQ(dialog.ComboBackground->currentText(), "#123456");
    ConversionSettings settings;
    dialog.WriteTo(settings);
    EXPECT_EQ(settings.Background, (TRGB{0x12, 0x34, 0x56}));
}

// A watermark file that is not a picture is said when it is chosen and not
// taken; typed, it keeps the dialog open at OK.
TEST(TransformDialog, AWatermarkThatIsNotAPictureIsSaidAndNotTaken) {
    TempDir tmp("vantile-watermark");
    test::WriteBmp(tmp / "logo.bmp", 12, 8);
    // The extension is that of a picture, so only reading the content can reveal the problem.
    test::WriteBytes(tmp / "notes.bmp", "not a picture");
    ScriptedPrompts prompts;
    TFicheTransformations dialog;
    dialog.SetPrompts(&prompts);
    // Captured by reference below, so each assignment changes the file that the next file dialog
    // returns.
    QString pick;
    dialog.SetModalRunner([&](QDialog& shown) {
        auto* files = qobject_cast<QFileDialog*>(&shown);
        if (!files)
            return int(QDialog::Rejected);
        EXPECT_TRUE(files->nameFilters().first().contains(QStringLiteral("*.png")));
        files->selectFile(pick);
        return int(QDialog::Accepted);
    });
    pick = Q(tmp / "logo.bmp");
    dialog.BrowseWatermark();
    EXPECT_EQ(dialog.EditWatermark->text(), pick);
    EXPECT_TRUE(prompts.questions.empty());
    EXPECT_TRUE(dialog.SpinOpacity->isEnabled());

    pick = Q(tmp / "notes.bmp");
    dialog.BrowseWatermark();
    // The refused file does not replace the watermark accepted before it.
    EXPECT_EQ(dialog.EditWatermark->text(), Q(tmp / "logo.bmp"));
    ASSERT_EQ(prompts.questions.size(), 1u);
    EXPECT_EQ(prompts.questions[0].kind, MsgKind::Error);
    EXPECT_TRUE(prompts.questions[0].text.starts_with("Filigrane « " +
                                                      (tmp / "notes.bmp").string() + " » : "))
        << prompts.questions[0].text;

    // Setting the text goes round the file dialog and its check, which leaves OK as the place
    // where the file is tested.
    dialog.EditWatermark->setText(Q(tmp / "notes.bmp"));
    dialog.BtOK->click();
    // Rejected is also the result of a dialog that has not been closed yet, so this shows that OK
    // did not accept.
    EXPECT_EQ(dialog.result(), QDialog::Rejected);
    EXPECT_EQ(prompts.questions.size(), 2u);
    dialog.EditWatermark->setText(Q(tmp / "logo.bmp"));
    dialog.BtOK->click();
    EXPECT_EQ(dialog.result(), QDialog::Accepted);
}

} // namespace
} // namespace vantile
