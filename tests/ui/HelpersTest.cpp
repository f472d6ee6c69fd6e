// The window's small helpers: number formatting and the help page lookup.
#include "ui/HelpFile.h"
#include "ui/NumberFormat.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

// Checks two helpers as plain functions, with no window. FloatToStrF gets its locale as an
// argument, so the separator does not depend on the machine's settings, and the help lookup runs
// on a temporary folder tree in which pages are added from the last place searched to the first.
TEST(FloatToStrF, FixedWithTheLocalesSeparator) {
    const QLocale english(QLocale::English, QLocale::UnitedStates);
    const QLocale german(QLocale::German, QLocale::Germany);
    const struct {
        double value;
        const char* english;
        const char* german;
    } cases[] = {
        {110250.0 / 44100.0, "2.500", "2,500"},
        {0.0, "0.000", "0,000"},
        {0.0004, "0.000", "0,000"},
        {1.0 / 3.0, "0.333", "0,333"},
        {59.99951, "60.000", "60,000"},
        {1234.5678, "1234.570", "1234,570"}, // six significant digits, then three decimals
        {98765.4321, "98765.400", "98765,400"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(FloatToStrF(c.value, 6, 3, english).toStdString(), c.english) << c.value;
        EXPECT_EQ(FloatToStrF(c.value, 6, 3, german).toStdString(), c.german) << c.value;
    }
    // More integer digits than the precision: exponent notation, no group separators.
    const QString large = FloatToStrF(12345678.0, 6, 3, english);
    EXPECT_TRUE(large.contains('E')) << large.toStdString();
    // A comma in the US locale could only be a group separator, since its decimal separator is a
    // point.
    EXPECT_FALSE(large.contains(',')) << large.toStdString();
}

TEST(HelpFile, LooksBesideTheProgramThenInstalledThenCurrentFolder) {
    QTemporaryDir root;
    ASSERT_TRUE(root.isValid());
    const QDir dir(root.path());
    for (const char* sub : {"bin", "share/kelvane", "data", "cwd"}) {
        ASSERT_TRUE(dir.mkpath(sub));
    }
    // share/kelvane is not passed in: HelpFolders has to derive it from the folders given. The
    // list is built once, before a page exists, so FindHelpFile itself must test for files.
    const QStringList folders =
        HelpFolders(dir.filePath("bin"), dir.filePath("data"), dir.filePath("cwd"));
    const auto put = [&](const char* sub) {
        QFile page(QDir(dir.filePath(sub)).filePath(kHelpFileName));
        ASSERT_TRUE(page.open(QIODevice::WriteOnly));
        page.write("<html></html>");
    };

    EXPECT_EQ(FindHelpFile(folders), QString());
    // Each page added from here on must win over those already there, which fixes the whole order:
    // bin, share/kelvane, data, cwd.
    put("cwd");
    EXPECT_EQ(FindHelpFile(folders), QDir(dir.filePath("cwd")).filePath(kHelpFileName));
    put("data");
    EXPECT_EQ(FindHelpFile(folders), QDir(dir.filePath("data")).filePath(kHelpFileName));
    put("share/kelvane");
    EXPECT_EQ(FindHelpFile(folders), QDir(dir.filePath("share/kelvane")).filePath(kHelpFileName));
    put("bin");
    EXPECT_EQ(FindHelpFile(folders), QDir(dir.filePath("bin")).filePath(kHelpFileName));
}
