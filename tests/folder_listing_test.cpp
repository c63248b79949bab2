/*
 * Checks the paths that list_entries returns for a pattern, in content and in order. Expected
 * results come from listed_names on folders named outright, joined with a prefix, or from glob(3)
 * itself. initTestCase builds one tree under the temporary folder, and the pattern and glob tests
 * then only read it. The tests that change the working folder or permissions make a temporary
 * folder of their own, so the shared tree stays as it was built.
 */
#include "app/system/folder_listing.h"
#include "test_support.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

#include <glob.h>

#include <algorithm>

namespace {

// The visible entries of `folder` in the order its listing yields them, each after `prefix`.
std::vector<std::string> listing_of(const std::string& folder, const std::string& prefix)
{
    std::vector<std::string> paths;
    // Names go from bytes to QString and back through QFile's file-name coding, so the results are
    // bytes, as list_entries returns them.
    for (const QString& name : listed_names(QFile::decodeName(QByteArray::fromStdString(folder))))
        paths.push_back(prefix + QFile::encodeName(name).toStdString());
    return paths;
}

void touch(const QString& path)
{
    // Opening for writing creates the file, and the destructor closes it. Parent folders are not
    // created, so they have to exist beforehand.
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly));
}

}  // namespace

class FolderListingTest : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void patterns_data();
    void patterns();
    void empty_path_lists_the_root();
    void relative_path_lists_the_working_folder_data();
    void relative_path_lists_the_working_folder();
    void unreadable_folder_gives_nothing();
    void names_without_wildcards_match_as_glob_matches_them_data();
    void names_without_wildcards_match_as_glob_matches_them();

private:
    // The path of work_ as encoded bytes, without a trailing slash. It is set in initTestCase,
    // which Qt Test runs before the tests, and patterns are built by adding "/" and a name to it.
    std::string root_;
    QTemporaryDir work_;
};

void FolderListingTest::initTestCase()
{
    QVERIFY(work_.isValid());
    root_ = QFile::encodeName(work_.path()).toStdString();
    const QDir dir(work_.path());
    // Folder names that hold pattern characters, and their look-alikes.
    for (const char* folder : {"plain", "scans1", "scans2", "scans[12]", "open[bracket", "back\\slash", "backslash",
                               "hidden only", ".dotted", "empty", "blank "}) {
        // The C++ literal "back\\slash" names a folder with a single backslash, which is an
        // ordinary character in a file name here.
        QVERIFY(dir.mkpath(QFile::decodeName(folder)));
    }
    for (const char* entry : {"plain/b.png", "plain/a.png", "plain/c", "plain/.hidden.png", "scans1/one.png",
                              "scans2/two.png", "scans2/three.png", "scans[12]/bracketed.png",
                              "open[bracket/literal.png", "back\\slash/escaped.png", "backslash/unescaped.png",
                              "hidden only/.a", "hidden only/.b", ".dotted/inside.png", "blank /x.png"}) {
        touch(dir.filePath(QFile::decodeName(entry)));
    }
    QVERIFY(dir.mkpath(QStringLiteral("plain/sub")));
    touch(dir.filePath(QStringLiteral("file.png")));
    QVERIFY(dir.mkpath(QStringLiteral("links")));
    // The link's target does not exist, so following the link fails although the link itself is an
    // entry of its folder.
    QVERIFY(QFile::link(QStringLiteral("nowhere"), dir.filePath(QStringLiteral("links/gone.png"))));
    // Past the 64 names where glob(3) starts handing its matches back out of
    // the listing's order: a folder of hundreds of entries, and a wildcard
    // that matches a hundred folders.
    QVERIFY(dir.mkpath(QStringLiteral("many")));
    for (int page = 1; page <= 500; ++page)
        touch(dir.filePath(QStringLiteral("many/Page %1.png").arg(page)));
    for (int folder = 0; folder < 100; ++folder) {
        // The number is padded with zeros to three digits, so folder 7 becomes "wide/scan007" and
        // each name has the same length. The single-character wildcards in the rows below depend
        // on that.
        const QString name = QStringLiteral("wide/scan%1").arg(folder, 3, 10, QLatin1Char('0'));
        QVERIFY(dir.mkpath(name));
        for (const char* page : {"a.png", "b.png", "c.png"})
            touch(dir.filePath(name + QLatin1Char('/') + QLatin1String(page)));
    }
}

void FolderListingTest::patterns_data()
{
    QTest::addColumn<QString>("path");             // what the user typed, relative to the work folder
    QTest::addColumn<QStringList>("folders");      // whose listings make up the result
    QTest::newRow("plain folder, hidden left out, subfolder taken") << "plain" << QStringList{"plain"};
    QTest::newRow("trailing slash") << "plain/" << QStringList{"plain/"};
    // A folder literally named "scans[12]" exists too, so bracketed.png in the result would mean
    // the brackets were taken as plain text.
    QTest::newRow("bracket class matches folders 1 and 2") << "scans[12]" << QStringList{"scans1", "scans2"};
    // "?" stands for exactly one character, which leaves out "scans[12]" with its four characters
    // after "scans".
    QTest::newRow("question mark") << "scans?" << QStringList{"scans1", "scans2"};
    QTest::newRow("unmatched bracket is literal") << "open[bracket" << QStringList{"open[bracket"};
    QTest::newRow("backslash is an ordinary character") << "back\\slash" << QStringList{"back\\slash"};
    // Were it an escape, "\s" would stand for "s", and the pattern match "backslash".
    QTest::newRow("backslash beside a wildcard") << "back\\sl?sh" << QStringList{"back\\slash"};
    QTest::newRow("only hidden entries") << "hidden only" << QStringList{"hidden only"};
    QTest::newRow("wildcard does not match a leading dot") << "*dotted" << QStringList{};
    QTest::newRow("leading dot in the pattern matches") << ".dot*" << QStringList{".dotted"};
    QTest::newRow("empty folder") << "empty" << QStringList{};
    QTest::newRow("missing folder") << "no such folder" << QStringList{};
    QTest::newRow("a file is not a folder") << "file.png" << QStringList{};
    // Trimming the blank would find the folder "plain" and its entries, where nothing is expected.
    QTest::newRow("path not trimmed") << "plain " << QStringList{};
    QTest::newRow("trailing blank belongs to the name") << "blank " << QStringList{"blank "};
    QTest::newRow("500 entries") << "many" << QStringList{"many"};
    QStringList scans;
    for (int folder = 0; folder < 100; ++folder)
        scans << QStringLiteral("wide/scan%1").arg(folder, 3, 10, QLatin1Char('0'));
    QTest::newRow("wildcard matching 100 folders") << "wide/scan*" << scans;
    // "[0-4]" fixes the tens digit and "?" takes any last digit, so scan000 to scan049 match: the
    // first 50 names of the list.
    QTest::newRow("wildcard in a middle part") << "w?de/scan0[0-4]?" << scans.mid(0, 50);
}

void FolderListingTest::patterns()
{
    QFETCH(QString, path);
    QFETCH(QStringList, folders);
    // Matching folders come in the order their parent's listing yields them.
    const auto position = [&](const QString& folder) {
        const std::string path = root_ + "/" + QFile::encodeName(folder).toStdString();
        // For "wide/scan007" the parent is the folder "wide" and the name looked up in its listing
        // is "scan007".
        const std::size_t slash = path.rfind('/');
        const std::vector<std::string> parent = listing_of(path.substr(0, slash), "");
        return std::find(parent.begin(), parent.end(), path.substr(slash + 1)) - parent.begin();
    };
    // The rows name their folders in a readable order, while the comparison below is exact about
    // order. Sorting by position in the parent's listing turns one into the other; the folders of
    // a row share one parent, so their positions compare.
    std::sort(folders.begin(), folders.end(),
              [&](const QString& a, const QString& b) { return position(a) < position(b); });
    std::vector<std::string> expected;
    for (const QString& folder : folders) {
        const std::string prefix = root_ + "/" + QFile::encodeName(folder).toStdString() + "/";
        // The prefix ends in a slash and serves both as the folder to list and as the start of
        // each expected path.
        const auto listed = listing_of(prefix, prefix);
        expected.insert(expected.end(), listed.begin(), listed.end());
    }
    const std::string pattern = root_ + "/" + QFile::encodeName(path).toStdString() + "/*";
    const std::vector<std::string> actual = list_entries(pattern);
    QCOMPARE(actual, expected);
}

void FolderListingTest::empty_path_lists_the_root()
{
    // The pattern "/*" means the file-system root, never the current folder.
    QCOMPARE(list_entries("/*"), listing_of("/", "/"));
}

void FolderListingTest::relative_path_lists_the_working_folder_data()
{
    QTest::addColumn<QString>("path");
    QTest::newRow("a name") << "scans1";
    QTest::newRow("a wildcard first") << "scan*";
}

void FolderListingTest::relative_path_lists_the_working_folder()
{
    QFETCH(QString, path);
    QTemporaryDir working;
    QVERIFY(working.isValid());
    QVERIFY(QDir(working.path()).mkdir(QStringLiteral("scans1")));
    touch(working.filePath(QStringLiteral("scans1/one.png")));
    const QString previous = QDir::currentPath();
    QVERIFY(QDir::setCurrent(working.path()));
    // Only scans1 lies in this working folder, so the plain name and the wildcard must give the
    // same single path, still relative and with no "./" before it.
    const std::vector<std::string> listed = list_entries(QFile::encodeName(path).toStdString() + "/*");
    // The previous folder is restored before the comparison, because a failing QCOMPARE returns at
    // once and would leave later tests in a folder that is about to be deleted.
    QVERIFY(QDir::setCurrent(previous));
    QCOMPARE(listed, std::vector<std::string>{"scans1/one.png"});
}

void FolderListingTest::unreadable_folder_gives_nothing()
{
    // Root reads any folder: the listing is made by a user whom permissions
    // stop, and who reaches the folder beside it, so that nothing else stops it.
    QTemporaryDir work;
    QVERIFY(work.isValid());
    // QTemporaryDir creates its folder for the owner alone, so another user could not get to
    // either subfolder without this.
    make_reachable_by_anyone(work.path());
    const QString open = work.filePath(QStringLiteral("open"));
    const QString locked = work.filePath(QStringLiteral("locked"));
    for (const QString& folder : {open, locked}) {
        QVERIFY(QDir().mkpath(folder));
        // Both folders get a file while they still have their default permissions, so an empty
        // result for the locked one cannot come from an empty folder.
        touch(folder + QStringLiteral("/x.png"));
    }
    make_reachable_by_anyone(open);
    // Passable by all, readable by none.
    QVERIFY(QFile::setPermissions(locked, QFileDevice::WriteOwner | QFileDevice::ExeOwner | QFileDevice::ExeGroup
                                              | QFileDevice::ExeOther));
    const auto listed = [](const QString& folder) {
        // The paths are joined into one byte array, each ended by a newline, so an empty array
        // means that no path was listed.
        return as_unprivileged_user([&] {
            QByteArray paths;
            for (const std::string& path : list_entries(QFile::encodeName(folder).toStdString() + "/*"))
                paths.append(path.c_str()).append('\n');
            return paths;
        });
    };
    QCOMPARE(listed(open), QFile::encodeName(open) + "/x.png\n");
    QCOMPARE(listed(locked), QByteArray());
}

void FolderListingTest::names_without_wildcards_match_as_glob_matches_them_data()
{
    QTest::addColumn<QString>("path");  // relative to the work folder
    QTest::addColumn<bool>("matched");
    QTest::newRow("a file") << "file.png" << true;
    // glob(3) looks at the name with lstat: a link to nowhere is an entry.
    QTest::newRow("a link to nowhere") << "links/gone.png" << true;
    QTest::newRow("a missing name") << "links/none.png" << false;
    QTest::newRow("a name below a file") << "file.png/x" << false;
}

void FolderListingTest::names_without_wildcards_match_as_glob_matches_them()
{
    QFETCH(QString, path);
    QFETCH(bool, matched);
    const std::string pattern = root_ + "/" + QFile::encodeName(path).toStdString();
    // Zeroed so that globfree below has a valid structure to work on even when glob finds nothing.
    glob_t found{};
    std::vector<std::string> globbed;
    // GLOB_NOESCAPE makes a backslash an ordinary character, as the pattern rows expect of
    // list_entries. Without a match glob returns nonzero and globbed stays empty.
    if (glob(pattern.c_str(), GLOB_NOSORT | GLOB_NOESCAPE, nullptr, &found) == 0)
        globbed.assign(found.gl_pathv, found.gl_pathv + found.gl_pathc);
    // The strings belong to glob's result, so they are freed only after assign has copied them.
    globfree(&found);
    QCOMPARE(list_entries(pattern), globbed);
    // Holds glob itself to the row's expectation, so that two empty results cannot agree where a
    // match is due.
    QCOMPARE(globbed.size(), std::size_t(matched ? 1 : 0));
}

// Starts the tests with a QCoreApplication, so no display is needed.
QTEST_GUILESS_MAIN(FolderListingTest)
#include "folder_listing_test.moc"
