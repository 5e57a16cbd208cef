// Helpers shared by the window tests: small image files and user gestures.
#pragma once

#include "components/FolderLists.h"
#include "image/Bitmap.h"
#include "image/PixelRows.h"

#include <QTest>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace vantile::test {

// A 24-bit BMP of one colour.
inline void WriteBmp(const std::filesystem::path& path, int width, int height, uint8_t blue = 40,
                     uint8_t green = 120, uint8_t red = 200) {
    TBitmap bitmap(width, height, TPixelFormat::pf24bit);
    // One packed row of three bytes per pixel in blue, green, red order, built once and written to
    // each line of the bitmap.
    std::vector<uint8_t> row(3 * static_cast<size_t>(width));
    for (size_t x = 0; x < row.size(); x += 3) {
        row[x] = blue;
        row[x + 1] = green;
        row[x + 2] = red;
    }
    for (int y = 0; y < height; ++y)
        WriteRowBGR(bitmap, y, 0, width, row.data(), nullptr);
    bitmap.SaveToFile(path);
}

inline void WriteBytes(const std::filesystem::path& path, const std::string& bytes) {
    // The temporary stream is closed at the end of the statement, so the file is complete on
    // return. Binary mode keeps line ends unchanged.
    std::ofstream(path, std::ios::binary) << bytes;
}

// A click on an entry of a list, as the user makes it.
inline void ClickEntry(QListWidget* list, int row,
                       Qt::KeyboardModifiers modifiers = Qt::NoModifier) {
    // Item rectangles are relative to the viewport, so the click must be sent there and not to the
    // list itself.
    const QRect box = list->visualItemRect(list->item(row));
    QTest::mouseClick(list->viewport(), Qt::LeftButton, modifiers, box.center());
}

inline void ClickItem(QTreeWidget* tree, QTreeWidgetItem* item) {
    const QRect box = tree->visualItemRect(item);
    QTest::mouseClick(tree->viewport(), Qt::LeftButton, Qt::NoModifier, box.center());
}

// Searches all levels of the tree for the exact name. Returns null when nothing matches, and the
// first match when several folders share the name.
inline QTreeWidgetItem* FindFolderItem(QTreeWidget* tree, const QString& name) {
    const QList<QTreeWidgetItem*> found =
        tree->findItems(name, Qt::MatchExactly | Qt::MatchRecursive);
    return found.isEmpty() ? nullptr : found.first();
}

inline QString Q(const std::filesystem::path& path) {
    return FromPath(path);
}

} // namespace vantile::test
