// The dimensions, JPEG quality and destination dialogs.
#include "GuiTestSupport.h"
#include "app/DestinationDialog.h"
#include "app/JpegQualityDialog.h"
#include "app/SizeDialog.h"
#include "app/TextChecks.h"
#include "components/NumericLabel.h"
#include "platform/ScriptedPrompts.h"
#include "support/TempDir.h"

#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QSlider>
#include <QSpinBox>
#include <QTimer>

#include <gtest/gtest.h>

namespace vantile {
namespace {

using test::Q;
using test::TempDir;

TEST(IsIntegerText, DigitsAndMinusSignsAnywhere) {
    const std::pair<const char*, bool> cases[] = {
        {"", false},    {"-", false}, {"0", true},   {"800", true}, {"-12", true},
        {"12-3", true}, {"--", true}, {"1a", false}, {" 1", false}, {"1.5", false}};
    for (const auto& [text, expected] : cases)
        EXPECT_EQ(IsIntegerText(text), expected) << '"' << text << '"';
}

// Replaces a spin edit's text the way a user does: select it all, then type.
void TypeInto(QSpinBox* spin, const QString& text) {
    spin->setFocus();
    spin->selectAll();
    QTest::keyClicks(spin, text);
}

TEST(DimensionsDialog, WarnsAboveEightMegapixelsWithoutRefusing) {
    TFicheDimensions dialog;
    dialog.FormShow();
    TypeInto(dialog.SpinEdit1, "3000");
    TypeInto(dialog.SpinEdit2, "2667"); // 8,001,000
    EXPECT_EQ(dialog.Label2->text(), "Le total dépasse 8 Méga pixel");
    EXPECT_EQ(dialog.Label2->palette().color(QPalette::Window), QColor(Qt::red));

    TypeInto(dialog.SpinEdit1, "2999"); // 7,998,333: the banner goes
    EXPECT_EQ(dialog.Label2->text(), "");
    EXPECT_EQ(dialog.Label2->palette().color(QPalette::Window),
              dialog.palette().color(QPalette::Window));

    TypeInto(dialog.SpinEdit1, "3000");
    TypeInto(dialog.SpinEdit2, "3000"); // 9,000,000 is still accepted
    EXPECT_FALSE(dialog.Label2->text().isEmpty());
    EXPECT_EQ(dialog.WidthValue(), 3000);
    EXPECT_EQ(dialog.HeightValue(), 3000);

    TypeInto(dialog.SpinEdit1, "16384"); // today's screens and prints go beyond 3000
    EXPECT_EQ(dialog.WidthValue(), 16384);
    EXPECT_EQ(dialog.SpinEdit1->maximum(), 16384);
}

TEST(DimensionsDialog, OnlyDigitsAndBackspaceAreTyped) {
    TFicheDimensions dialog;
    TypeInto(dialog.SpinEdit1, "1a2-b0");
    EXPECT_EQ(dialog.SpinEdit1->text(), "120");
    QTest::keyClick(dialog.SpinEdit1, Qt::Key_Backspace);
    EXPECT_EQ(dialog.SpinEdit1->text(), "12");
    EXPECT_EQ(dialog.CurrentWidth(), 12); // the width as typed decides the banner
    EXPECT_EQ(dialog.WidthValue(), 12);
    QTest::keyClick(dialog.SpinEdit1, Qt::Key_Backspace);
    QTest::keyClick(dialog.SpinEdit1, Qt::Key_Backspace);
    EXPECT_EQ(dialog.WidthValue(), TFicheDimensions::kMinimum); // no number reads as 10
}

TEST(DimensionsDialog, KeepsTheValuesBetweenShowings) {
    TFicheDimensions dialog;
    QTimer::singleShot(0, &dialog, [&] {
        TypeInto(dialog.SpinEdit1, "1024");
        dialog.BitBtn1->click();
    });
    EXPECT_EQ(dialog.exec(), QDialog::Accepted);
    QTimer::singleShot(0, &dialog, [&] { dialog.BitBtn1->click(); });
    dialog.exec();
    EXPECT_EQ(dialog.CurrentWidth(), 1024); // taken when shown again
    EXPECT_EQ(dialog.CurrentHeight(), 600);
}

// Opens the quality dialog on a quality and reports where the scale stood.
struct QualityOpening {
    int step, bar, number;
};

TEST(QualityDialog, StepsMapToQualityBarAndNumber) {
    struct Case {
        int quality;
        QualityOpening opening;
        int afterOk;
    };
    const Case cases[] = {
        {100, {1, 15, 1}, 100}, {70, {4, 12, 4}, 70}, {55, {6, 10, 6}, 50},
        {10, {10, 6, 10}, 10},  {5, {10, 6, 10}, 10}, // 1 to 9 sit at the last step
        {0, {1, 15, 1}, 100},                         // out of range counts as 100
        {250, {1, 15, 1}, 100}};
    for (const Case& c : cases) {
        int quality = c.quality;
        QualityOpening seen{};
        ShowQualityDialog(quality, nullptr, [&](QDialog& dialog) {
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

    ShowQualityDialog(quality, nullptr, [](QDialog& dialog) {
        static_cast<TFicheCompression&>(dialog).TrackBar1->setValue(10);
        return int(QDialog::Rejected);
    });
    EXPECT_EQ(quality, 50);
}

TEST(QualityDialog, RunsModallyUntilOk) {
    int quality = 100;
    QTimer::singleShot(0, [] {
        auto* quality = qobject_cast<TFicheCompression*>(QApplication::activeModalWidget());
        ASSERT_NE(quality, nullptr);
        quality->TrackBar1->setValue(3);
        quality->BtOK->click();
    });
    ShowQualityDialog(quality, nullptr);
    EXPECT_EQ(quality, 80);
}

class DestinationDialog : public ::testing::Test {
protected:
    void SetUp() override {
        std::filesystem::create_directories(tmp / "existing");
        dialog.SetPrompts(&prompts);
        dialog.SetFolderCreated([this] { ++refreshes; });
        dialog.DirectoryListBox1->SetDirectory(Q(tmp.Path()));
    }
    void Answer(std::optional<QString> name) {
        dialog.SetNameAsker([name, this](const QString& caption, const QString& prompt) {
            askedCaption = caption;
            askedPrompt = prompt;
            return name;
        });
    }
    std::string Base() const { return tmp.Path().string() + "/"; }

    TempDir tmp{"vantile-destination"};
    ScriptedPrompts prompts;
    TForm2 dialog;
    int refreshes = 0;
    QString askedCaption, askedPrompt;
};

TEST_F(DestinationDialog, RefusesCancelledAndExistingNames) {
    struct Case {
        std::optional<QString> name;
        std::string shown;
    };
    const Case cases[] = {{std::nullopt, Base()}, {"existing", Base() + "existing"}};
    for (const Case& c : cases) {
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
    EXPECT_EQ(dialog.ResultFolder(), Q(tmp.Path()));
}

TEST_F(DestinationDialog, RefusesAFolderWhoseParentIsMissing) {
    Answer("missing/child");
    dialog.BitBtn3Click();
    ASSERT_EQ(prompts.questions.size(), 1u);
    EXPECT_EQ(prompts.questions[0].text, "Impossible de créer le répertoire !\r\n" + Base() +
                                             "missing/child\n\rVérifiez la validité du chemin.");
    EXPECT_FALSE(std::filesystem::exists(tmp / "missing"));
}

TEST_F(DestinationDialog, ANewFolderBecomesTheChoice) {
    dialog.DirectoryListBox1->SetDirectory(Q(tmp / "existing"));
    Answer("existing"); // the same name under another folder is fine
    dialog.BitBtn3Click();
    EXPECT_TRUE(prompts.questions.empty());
    EXPECT_TRUE(std::filesystem::is_directory(tmp / "existing" / "existing"));
    EXPECT_EQ(dialog.ResultFolder(), Q(tmp / "existing" / "existing"));
    EXPECT_EQ(dialog.FileListBox1->count(), 0);
    EXPECT_EQ(refreshes, 1);
}

} // namespace
} // namespace vantile
