/*
 * Runs LumoraPreferences against a real file in the test environment and checks the exact bytes
 * written, the lists in memory, the messages to the user and the events shown in the main window.
 * The fixture connects a credential store and a recording window to the current context, which the
 * store under test reports to. A store learns its file from LoadPrefs; a test that saves without
 * loading has to set theFile first. Loading and saving let the event loop run between entries, so
 * several tests post calls that change or save the store in the middle of either one.
 */
#include <gtest/gtest.h>

#include <csignal>
#include <cstdio>
#include <functional>
#include <iterator>
#include <sys/mount.h>
#include <unistd.h>

#include <libxml/parser.h>
#include <libxml/xmlerror.h>

#include <QCoreApplication>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMetaObject>
#include <QRegularExpression>
#include <QSet>
#include <QTemporaryFile>

#include "core/LumoraContext.h"
#include "core/LumoraError.h"
#include "core/LumoraPreferences.h"
#include "core/MainWindowHooks.h"
#include "core/PreferencesCache.h"
#include "core/RelativeNames.h"
#include "platform/Platform.h"
#include "support/KilledWrite.h"
#include "support/MemoryCredentialStore.h"
#include "support/QtPrinters.h"
#include "support/TestEnvironment.h"

namespace {

QString u8(const char* text) {
    return QString::fromUtf8(text);
}

// Written as the comment of the WoWPath option; its "->" also shows that a greater-than sign is
// stored unescaped in an attribute.
const char* const kWoWPathComment = "This path is encoded, changing it will render it useless. You Should only change "
                                    "it through configure->wow in the settings.";

/// Records what the store shows in the main window, in order.
class RecordingWindow : public MainWindowHooks {
public:
    void LumoraUpdateStatus(const QString& text) override { events.append(QStringLiteral("status:") + text); }
    void LumoraUpdateProgressBar(qint32, qint32) override {}
    void LumoraUpdateProgressText(const QString&, qint32) override {}
    void SetQuitAllowed(bool allowed) override {
        events.append(allowed ? QStringLiteral("quit:allowed") : QStringLiteral("quit:blocked"));
    }
    // Status texts and quit changes share one list, so a test can check their order, for example
    // that quitting is blocked before the options are written and allowed again after the last
    // status.
    QStringList events;
};

/// Runs a handler at each turn of the event loop (one posted call per processEvents) while it is armed.
class EventLoopProbe {
public:
    // Only posts the first call. The handler does not run until something processes events, which
    // in these tests is the load or the save itself.
    explicit EventLoopProbe(std::function<void(int)> handler)
        : m_handler(std::move(handler)) {
        post();
    }
    ~EventLoopProbe() { *m_alive = false; }
    int turns() const { return m_turns; }

private:
    // The call is queued on the application object, so it can still be waiting when the probe is
    // gone. It therefore holds its own copy of the flag and looks at it before touching this.
    void post() {
        std::shared_ptr<bool> alive = m_alive;
        QMetaObject::invokeMethod(
            QCoreApplication::instance(),
            [this, alive] {
                if (!*alive)
                    return;
                // The handler receives the number of turns before this one, so the first turn is
                // 0. The next call is posted after the handler returns, so a handler that runs the
                // event loop itself, as a nested save may, is not entered a second time.
                m_handler(m_turns++);
                post();
            },
            Qt::QueuedConnection);
    }
    std::function<void(int)> m_handler;
    // Shared between the probe and its queued calls. The destructor sets it to false, and the copy
    // held by a call keeps the flag readable after the probe has been destroyed.
    std::shared_ptr<bool> m_alive = std::make_shared<bool>(true);
    int m_turns = 0;
};

/// Captures what the process writes to standard error while it lives.
class StderrCapture {
public:
    // Redirects descriptor 2 itself, so text written by C libraries is caught as well as text from
    // this program's streams. The flush comes first, or output buffered earlier would end up in
    // the capture.
    StderrCapture() {
        std::fflush(stderr);
        m_file.open();
        m_saved = ::dup(2);
        ::dup2(m_file.handle(), 2);
    }
    // Flushes while descriptor 2 still leads to the temporary file, then puts the saved descriptor
    // back. The duplicated descriptor shares its position with the file, so the position stands
    // after the last write and must go back to 0 before reading.
    QByteArray finish() {
        std::fflush(stderr);
        ::dup2(m_saved, 2);
        ::close(m_saved);
        // Marks the redirection as undone, so the destructor does not restore a descriptor that is
        // already closed.
        m_saved = -1;
        m_file.seek(0);
        return m_file.readAll();
    }
    ~StderrCapture() {
        if (m_saved >= 0)
            finish();
    }

private:
    QTemporaryFile m_file;
    int m_saved = -1;
};

// Listed in the order in which the defaults are stored. The tests compare this list with
// Prefs.keys() as a whole, so a new default must be added here at the matching place and not just
// at the end.
const QStringList kDefaultKeys{
    QStringLiteral("KeepClean"),       QStringLiteral("DBVersion"),    QStringLiteral("UseLauncher"),
    QStringLiteral("AutoPatch"),       QStringLiteral("Windowed"),     QStringLiteral("Muted"),
    QStringLiteral("OpenGL"),          QStringLiteral("AutoRun"),      QStringLiteral("UseDistribution"),
    QStringLiteral("UnifiedNoPatch"),  QStringLiteral("UsePreUpdate"), QStringLiteral("ShowInstaller"),
    QStringLiteral("ShowOnlyChanged"), QStringLiteral("RunSetup")};

class PrefsTest : public ::testing::Test {
protected:
    // The context keeps plain pointers to members of this fixture, so TearDown has to clear both
    // before the members are destroyed.
    void SetUp() override {
        LumoraContext::current().platform.setCredentials(&credentials);
        LumoraContext::current().mainWindow = &window;
    }
    void TearDown() override {
        LumoraContext::current().platform.setCredentials(nullptr);
        LumoraContext::current().mainWindow = nullptr;
    }

    LumoraPreferences& prefs() { return *env.prefs; }
    QString prefsFilePath() const { return env.prefsPath() + QStringLiteral("/Lumora Prefs"); }
    // An ASSERT leaves only this function, which is also why it returns void. After a failed open
    // the calling test carries on with whatever the file held before.
    void writePrefsFile(const QByteArray& bytes) const {
        QFile file(prefsFilePath());
        ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write(bytes);
    }
    QByteArray readPrefsFile() const {
        QFile file(prefsFilePath());
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    }
    // GetPref leaves the variable alone when the key is unknown, so the marker text comes back for
    // a missing option and cannot be mistaken for an empty one.
    QString pref(const QString& key) {
        QString value = QStringLiteral("<missing>");
        prefs().GetPref(key, value);
        return value;
    }
    /// Saves the store and loads the file into a second, fresh store.
    std::unique_ptr<LumoraPreferences> saveAndReload() {
        // The store has not loaded anything, so its file must be set by hand, and Dirty must be
        // true because SavePrefs does nothing otherwise. The second store finds the file by itself
        // through LoadPrefs.
        prefs().theFile = FileItem::fromPath(prefsFilePath());
        prefs().Dirty = true;
        prefs().SavePrefs();
        auto other = std::make_unique<LumoraPreferences>();
        other->LoadPrefs();
        return other;
    }

    // Declared first, so it is built before the credential store and the window and outlives them
    // both.
    TestEnvironment env;
    MemoryCredentialStore credentials;
    RecordingWindow window;
};

// The file format

TEST_F(PrefsTest, WritesTheWholeFileExactly) {
    // Covers the writer's rules in one document: what gets escaped where, which entries are left
    // out, and the order of the sections.
    LumoraPreferences& p = prefs();
    p.SetPref(QStringLiteral("UsePreUpdate"), QStringLiteral("1"));
    p.SetPref(QStringLiteral("WoWPath"), QStringLiteral("L2hvbWUvbWUvV29X"), u8(kWoWPathComment));
    p.SetPref(QStringLiteral("Server"), QStringLiteral("a&b<c>d \"q\""));
    p.SetPref(QStringLiteral("Empty"), QString());
    p.SetPref(QStringLiteral("Quoted"), QStringLiteral("x"), QStringLiteral("say \"hi\" & <bye>"));
    // This option and the password below are absent from the expected bytes: an empty key gives no
    // element name, and the password goes to the credential store.
    p.SetPref(QString(), QStringLiteral("an option without a key is left out"));
    p.SetPref(QStringLiteral("Password"), QStringLiteral("never in the file"));
    p.SetDist(-1, makeLumoraDistribution(-3, QStringLiteral("Beta & Test")));
    p.SetDist(-1, makeLumoraDistribution(1, QStringLiteral("Live")));
    p.SetFile(-1, makeLumoraFile(u8("Interface\\AddOns\\Café\\Café.toc"),
                                 QStringLiteral("0123456789abcdef0123456789abcdef")));
    p.SetFile(
        -1, makeLumoraFile(u8("Interface\\AddOns\\Ωmega\\€😀.lua"), QStringLiteral("FEDCBA9876543210FEDCBA9876543210")));
    p.theFile = FileItem::fromPath(prefsFilePath());
    p.SavePrefs();

    // Entries appear in the order they were set, and there is no line feed after the last tag. In
    // element text & and < are escaped while quotes and > stay; in the message attribute quotes
    // are escaped too. A character within ISO-8859-1 is one raw byte, é being e9. Others become
    // decimal references: Ω is &#937;, and the emoji is one reference, &#128512;, not one for each
    // half of its surrogate pair.
    const QByteArray expected = QByteArray("<?xml version=\"1.0\" encoding=\"ISO-8859-1\" standalone=\"yes\" ?>\n"
                                           "<LumoraPrefs>\n"
                                           "<UsePreUpdate>1</UsePreUpdate>\n"
                                           "<WoWPath message=\"") +
                                kWoWPathComment +
                                "\">L2hvbWUvbWUvV29X</WoWPath>\n"
                                "<Server>a&amp;b&lt;c>d \"q\"</Server>\n"
                                "<Empty></Empty>\n"
                                "<Quoted message=\"say &quot;hi&quot; &amp; &lt;bye>\">x</Quoted>\n"
                                "<Distributions>\n"
                                "<Distribution>\n<Name>Beta &amp; Test</Name>\n<Value>-3</Value>\n</Distribution>\n"
                                "<Distribution>\n<Name>Live</Name>\n<Value>1</Value>\n</Distribution>\n"
                                "</Distributions>\n"
                                "<DistributionFiles>\n"
                                "<File>\n<Name>Interface\\AddOns\\Caf\xe9\\Caf\xe9.toc</Name>\n"
                                "<md5Sum>0123456789abcdef0123456789abcdef</md5Sum>\n</File>\n"
                                "<File>\n<Name>Interface\\AddOns\\&#937;mega\\&#8364;&#128512;.lua</Name>\n"
                                "<md5Sum>FEDCBA9876543210FEDCBA9876543210</md5Sum>\n</File>\n"
                                "</DistributionFiles>\n"
                                "</LumoraPrefs>";
    EXPECT_EQ(readPrefsFile(), expected);
    // Serializing gives the same bytes after the save as the save wrote, so tests may use
    // serialize() to predict the file.
    EXPECT_EQ(p.serialize(), expected);
    EXPECT_FALSE(p.Dirty);
}

TEST_F(PrefsTest, EmptyStoreWritesTheSkeleton) {
    // Both list elements are written even when they hold nothing.
    EXPECT_EQ(prefs().serialize(), QByteArray("<?xml version=\"1.0\" encoding=\"ISO-8859-1\" standalone=\"yes\" ?>\n"
                                              "<LumoraPrefs>\n<Distributions>\n</Distributions>\n"
                                              "<DistributionFiles>\n</DistributionFiles>\n</LumoraPrefs>"));
}

TEST_F(PrefsTest, TextsRoundTripThroughTheFile) {
    // The hard cases are those an XML reader changes by itself. It turns a carriage return into a
    // line feed, and in attributes it turns tabs and line feeds into spaces, so these survive only
    // if the writer stores them as character references. Texts that already look like references,
    // such as "&#38;", must come back as typed and not be decoded.
    const QString texts[] = {
        u8(" "),          u8("a&b"),         u8("<tag attr=\"v\">"), u8("]]>"),
        u8("x]]>y]]]>z"), u8("'\"quotes\""), u8("tab\there"),        u8("line\nfeed"),
        u8("cr\r\nlf\r"), u8("\n"),          u8("  padded  "),       u8("é ÿ ×"),
        u8("€ Ω ☃"),      u8("😀 𝄞"),         u8("&amp; &#38; &lt;"), u8("configure->wow"),
    };
    for (const QString& text : texts) {
        SCOPED_TRACE(text.toStdString());
        LumoraPreferences p;
        // The same text is used as value and as comment, since element text and attribute values
        // follow different escaping rules.
        p.SetPref(QStringLiteral("Value"), text, text);
        p.SetDist(-1, makeLumoraDistribution(7, text));
        p.SetFile(-1, makeLumoraFile(text, text));
        p.theFile = FileItem::fromPath(prefsFilePath());
        p.SavePrefs();

        LumoraPreferences other;
        other.LoadPrefs();
        QString value;
        EXPECT_TRUE(other.GetPref(QStringLiteral("Value"), value));
        EXPECT_EQ(value, text);
        EXPECT_EQ(other.GetPrefMessage(QStringLiteral("Value")), text);
        // GetDistCount and GetFileCount return the last index, not the number of entries: 0 means
        // one entry and -1 means none. These are assertions because the following lines
        // dereference entry 0.
        ASSERT_EQ(other.GetDistCount(), 0);
        EXPECT_EQ(other.GetDist(0)->DistName, text);
        EXPECT_EQ(other.GetDist(0)->DistValue, 7);
        ASSERT_EQ(other.GetFileCount(), 0);
        EXPECT_EQ(other.GetFile(0)->fileName, text);
        EXPECT_EQ(other.GetFile(0)->md5Sum, text);
    }
}

TEST_F(PrefsTest, CharactersXmlCannotHoldAreLeftOutAndTheFileStaysReadable) {
    // Half of a surrogate pair cannot be written in a UTF-8 literal, so both halves are built from
    // their code units. The letter c stands between them in the text, or together they would form
    // one valid character that must be kept.
    const QChar loneHigh(char16_t(0xD800));
    const QChar loneLow(char16_t(0xDC00));
    const QString dirty = u8("a\x01") + QChar(char16_t(0)) + u8("b\x1f\x0b") + loneHigh + u8("c") + loneLow +
                          QChar(char16_t(0xFFFE)) + QChar(char16_t(0xFFFF)) + u8("d");
    prefs().SetPref(QStringLiteral("Dirty"), dirty, dirty);
    prefs().SetPref(QStringLiteral("Clean"), QStringLiteral("kept"));
    prefs().SetFile(-1, makeLumoraFile(dirty, QStringLiteral("m")));
    auto other = saveAndReload();
    EXPECT_EQ(other->Prefs.value(QStringLiteral("Dirty")), QStringLiteral("abcd"));
    EXPECT_EQ(other->GetPrefMessage(QStringLiteral("Dirty")), QStringLiteral("abcd"));
    EXPECT_EQ(other->Prefs.value(QStringLiteral("Clean")), QStringLiteral("kept"));
    ASSERT_EQ(other->GetFileCount(), 0);
    EXPECT_EQ(other->GetFile(0)->fileName, QStringLiteral("abcd"));
}

TEST_F(PrefsTest, KeysThatCannotBeElementNamesAreNotWritten) {
    // An element name cannot contain character references, so a name must fit into ISO-8859-1 as
    // it stands: "Clé·" does and the Cyrillic key does not. The entry "\xc3\x97" is the
    // multiplication sign, which fits the encoding but is not allowed in XML names. One colon is
    // accepted, a second is not.
    const struct {
        const char* key;
        bool written;
    } cases[] = {
        {"UsePreUpdate", true},
        {"x-y.z_1", true},
        {"_lead", true},
        {"Clé·", true},
        {"ns:key", true},
        {"1bad", false},
        {"has space", false},
        {"a<b", false},
        {"a&b", false},
        {"-dash", false},
        {"Ключ", false},
        {"tab\t", false},
        {"", false},
        {"a/b", false},
        {"\xc3\x97", false},
        // A second colon can make the element one that the reader rejects, which loses the whole file.
        {"A:B:1", false},
        {"a:b:c", false},
        // These would be read as the two lists.
        {"Distributions", false},
        {"distributionFILES", false},
    };
    for (const auto& c : cases)
        prefs().SetPref(u8(c.key), QStringLiteral("v"));
    // The keys go into one store and one file, so a single bad key that got written would make the
    // file unreadable and fail the accepted keys too.
    auto other = saveAndReload();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.key);
        EXPECT_EQ(LumoraPreferences::isWritableKey(u8(c.key)), c.written);
        EXPECT_EQ(other->Prefs.contains(u8(c.key)), c.written);
    }
    // The key kept in memory is still there for this run.
    QString value;
    EXPECT_TRUE(prefs().GetPref(QStringLiteral("has space"), value));
    EXPECT_EQ(value, QStringLiteral("v"));
}

TEST_F(PrefsTest, KeysAndCommentsTooLongForTheReaderAreKeptInMemoryOnly) {
    // The reader takes element names up to 50000 characters and attribute values up to 10000000 bytes of
    // UTF-8; one longer would make it reject the whole file. Element texts of any length are read.
    const QString longKey(50001, u'K');
    // One character beyond the attribute limit, each a single byte in UTF-8, just as the key above
    // is one beyond the limit for names. The same text is then used as a value, a distribution
    // name and a file name, where it has to be accepted.
    const QString longText(10'000'001, u'v');
    prefs().SetPref(longKey, QStringLiteral("v"));
    prefs().SetPref(QStringLiteral("LongValue"), longText);
    prefs().SetPref(QStringLiteral("LongComment"), QStringLiteral("v"), longText);
    prefs().SetPref(QStringLiteral("Kept"), QStringLiteral("yes"));
    prefs().SetDist(-1, makeLumoraDistribution(1, longText));
    prefs().SetFile(-1, makeLumoraFile(longText, QStringLiteral("m")));
    auto other = saveAndReload();
    // An option whose comment is too long is left out as a whole, value included, rather than
    // written without its comment. The store in memory still has it, as the checks at the end
    // show.
    EXPECT_EQ(other->Prefs.keys(), (QStringList{QStringLiteral("LongValue"), QStringLiteral("Kept")}));
    EXPECT_EQ(other->Prefs.value(QStringLiteral("LongValue")), longText);
    ASSERT_EQ(other->GetDistCount(), 0);
    EXPECT_EQ(other->GetDist(0)->DistName, longText);
    ASSERT_EQ(other->GetFileCount(), 0);
    EXPECT_EQ(other->GetFile(0)->fileName, longText);
    QString value;
    EXPECT_TRUE(prefs().GetPref(QStringLiteral("LongComment"), value));
    EXPECT_EQ(prefs().GetPrefMessage(QStringLiteral("LongComment")).size(), longText.size());
    EXPECT_TRUE(prefs().GetPref(longKey, value));
}

// Reading

struct ReadCase {
    // Printed as the trace of a failing case, so it states the rule being checked.
    const char* name;
    QByteArray document;
    QStringList options; // "key=value" or "key=value|comment"
    QStringList dists;   // "number:name"
    QStringList files;   // "name=md5"
};

// Flattens the options into "key=value" or "key=value|comment" in stored order, so one list
// comparison checks contents and order together. An empty comment is not shown, so it looks the
// same as no comment.
QStringList optionsOf(LumoraPreferences& p) {
    QStringList list;
    for (const auto& entry : p.Prefs.entries()) {
        const QString message = p.GetPrefMessage(entry.key);
        list.append(entry.key + u'=' + entry.value + (message.isEmpty() ? QString() : u'|' + message));
    }
    return list;
}

QStringList distsOf(LumoraPreferences& p) {
    QStringList list;
    // The loop includes the count, because GetDistCount is the last index. With an empty list it
    // is -1 and the loop does not run.
    for (qint32 i = 0; i <= p.GetDistCount(); ++i)
        list.append(QString::number(p.GetDist(i)->DistValue) + u':' + p.GetDist(i)->DistName);
    return list;
}

QStringList filesOf(LumoraPreferences& p) {
    QStringList list;
    // Inclusive for the same reason as in distsOf: GetFileCount gives the last index, and -1 for
    // an empty list.
    for (qint32 i = 0; i <= p.GetFileCount(); ++i)
        list.append(p.GetFile(i)->fileName + u'=' + p.GetFile(i)->md5Sum);
    return list;
}

QByteArray wrapped(const char* body) {
    return QByteArray("<?xml version=\"1.0\" encoding=\"ISO-8859-1\" standalone=\"yes\" ?>\n<LumoraPrefs>\n") + body +
           "</LumoraPrefs>";
}

TEST_F(PrefsTest, ReadingRules) {
    // A list entry counts only if its first child element is a Name with text and its second is
    // the Value or md5Sum with text. Swapped, missing or empty parts drop that entry alone, and a
    // further child such as More is ignored. A Name that starts with another element reads as
    // empty, so its entry is dropped too. The distribution number is taken from the start of the
    // text: "12abc" gives 12, "abc" gives 0 and " -7" gives -7.
    const ReadCase cases[] = {
        {"the root's name ignores case", "<lumoraprefs><A>1</A></lumoraprefs>", {u8("A=1")}, {}, {}},
        {"no declaration, UTF-8", "<LumoraPrefs><A>\xc3\xa9\xe2\x82\xac</A></LumoraPrefs>", {u8("A=é€")}, {}, {}},
        {"ISO-8859-1 bytes", wrapped("<A>caf\xe9 \xff</A>\n"), {u8("A=café ÿ")}, {}, {}},
        {"character references",
         wrapped("<A>&#8364;&#x20AC;&#128512;&#233;&amp;&lt;&gt;&quot;&apos;</A>\n"),
         {u8("A=€€😀é&<>\"'")},
         {},
         {}},
        {"comment attribute",
         wrapped("<A message=\"a &amp; &quot;b&quot; &#8364;\">v</A><B other=\"x\">w</B>"),
         {u8("A=v|a & \"b\" €"), u8("B=w")},
         {},
         {}},
        {"empty and blank values",
         wrapped("<A></A><B/><C> </C><D><![CDATA[<raw>&]]></D><E><X>1</X></E>"),
         {u8("A="), u8("B="), u8("C= "), u8("D=<raw>&"), u8("E=")},
         {},
         {}},
        {"value is the first child's text only",
         wrapped("<A>one<!--c-->two</A><B><!--c-->x</B>"),
         {u8("A=one"), u8("B=")},
         {},
         {}},
        {"indentation, comments and processing instructions between entries",
         "<?xml version=\"1.0\"?>\n<!-- top -->\n<LumoraPrefs>\n  <A>1</A>\n  <?pi x?>\n  <!-- c -->\n"
         "  <Distributions>\n    <Distribution>\n      <Name>Live</Name>\n      <Value>1</Value>\n"
         "    </Distribution>\n  </Distributions>\n  <DistributionFiles>\n    <File>\n"
         "      <!-- c -->\n      <Name>F</Name>\n      <md5Sum>M</md5Sum>\n    </File>\n"
         "  </DistributionFiles>\n</LumoraPrefs>\n",
         {u8("A=1")},
         {u8("1:Live")},
         {u8("F=M")}},
        {"container names ignore case",
         wrapped("<distributions><DISTRIBUTION><name>N</name><VALUE>5</VALUE></DISTRIBUTION></distributions>"
                 "<distributionfiles><file><NAME>F</NAME><MD5SUM>M</MD5SUM></file></distributionfiles>"),
         {},
         {u8("5:N")},
         {u8("F=M")}},
        {"distributions of the wrong shape are skipped",
         wrapped("<Distributions>"
                 "<Distribution><Value>1</Value><Name>Swapped</Name></Distribution>"
                 "<Distribution><Name></Name><Value>2</Value></Distribution>"
                 "<Distribution><Name>NoValue</Name></Distribution>"
                 "<Distribution><Name>EmptyValue</Name><Value/></Distribution>"
                 "<Distribution><Name><b/>Inner</Name><Value>3</Value></Distribution>"
                 "<Dist><Name>WrongEntry</Name><Value>4</Value></Dist>"
                 "<Distribution><Name>Extra</Name><Value>12abc</Value><More/></Distribution>"
                 "<Distribution><Name>Words</Name><Value>abc</Value></Distribution>"
                 "<Distribution><Name>Negative</Name><Value> -7</Value></Distribution>"
                 "<Distribution><Name>Two words</Name><Value>8</Value></Distribution>"
                 "stray text</Distributions>"),
         {},
         {u8("12:Extra"), u8("0:Words"), u8("-7:Negative"), u8("8:Two words")},
         {}},
        {"files of the wrong shape are skipped",
         wrapped("<DistributionFiles>"
                 "<File><md5Sum>M</md5Sum><Name>Swapped</Name></File>"
                 "<File><Name/><md5Sum>M</md5Sum></File>"
                 "<File><Name>NoSum</Name><md5Sum></md5Sum></File>"
                 "<File><Name>Alone</Name></File>"
                 "<Files><Name>WrongEntry</Name><md5Sum>M</md5Sum></Files>"
                 "<File><Name>Capitals</Name><MD5SUM>M1</MD5SUM></File>"
                 "<File><Name>Lower</Name><md5sum>M2</md5sum></File>"
                 "<File><Name>Other</Name><sha1>M3</sha1></File>"
                 "</DistributionFiles>"),
         {},
         {},
         {u8("Capitals=M1"), u8("Lower=M2")}},
        {"names that differ only in case give two entries",
         wrapped("<DistributionFiles><File><Name>Interface\\AddOns\\A\\a.lua</Name><md5Sum>1</md5Sum></File>"
                 "<File><Name>interface\\addons\\a\\A.LUA</Name><md5Sum>2</md5Sum></File></DistributionFiles>"),
         {},
         {},
         {u8("Interface\\AddOns\\A\\a.lua=1"), u8("interface\\addons\\a\\A.LUA=2")}},
        {"unknown options are kept; keys ignore case; the later value wins",
         wrapped("<SomethingNew>x</SomethingNew><Opt>1</Opt><OPT>2</OPT>"),
         {u8("SomethingNew=x"), u8("Opt=2")},
         {},
         {}},
        {"two lists of the same kind are both read",
         wrapped("<Distributions><Distribution><Name>A</Name><Value>1</Value></Distribution></Distributions>"
                 "<Distributions><Distribution><Name>B</Name><Value>2</Value></Distribution></Distributions>"),
         {},
         {u8("1:A"), u8("2:B")},
         {}},
    };
    for (const ReadCase& c : cases) {
        SCOPED_TRACE(c.name);
        // The same path is used for each document, so anything a previous case left beside the
        // file must not answer for this one.
        writePrefsFile(c.document);
        LumoraPreferences p;
        p.LoadPrefs();
        EXPECT_EQ(optionsOf(p), c.options);
        EXPECT_EQ(distsOf(p), c.dists);
        EXPECT_EQ(filesOf(p), c.files);
        EXPECT_EQ(readPrefsFile(), c.document) << "a readable file is not rewritten by loading";
    }
}

TEST_F(PrefsTest, DeepAndLongWellFormedFilesAreRead) {
    // Puts the inner text inside depth nested elements: nested(2, "x") gives <a><a>x</a></a>.
    const auto nested = [](int depth, const QByteArray& inner) {
        return QByteArray("<a>").repeated(depth) + inner + QByteArray("</a>").repeated(depth);
    };
    QByteArray withReferences;
    QString withReferencesRead;
    // Builds the document text and the text expected from it in step. Each pass adds one line with
    // four references, so the value is put together from a great many pieces and not read in one
    // run.
    while (withReferences.size() < 12'000'000) {
        withReferences += "Interface\\AddOns\\A &amp; B &lt;&#233;&gt;\n";
        withReferencesRead += u8("Interface\\AddOns\\A & B <é>\n");
    }
    const QByteArray plain(12'000'000, 'x');
    struct Case {
        const char* name;
        QByteArray body;
        QStringList options;
        QStringList files;
    };
    // The first case reaches 300 levels as Deep plus 299 inside it. At 100000 levels, code that
    // calls itself once per level risks running out of stack. The After option behind the deep
    // element shows that reading goes on at the right place once it is closed.
    const Case cases[] = {
        {"nested 300 deep", "<Deep>" + nested(299, "x") + "</Deep><After>1</After>", {u8("Deep="), u8("After=1")}, {}},
        {"nested 100000 deep inside a value's element",
         "<Deep>v" + nested(100'000, "<b/>") + "</Deep><After>1</After>",
         {u8("Deep=v"), u8("After=1")},
         {}},
        {"nested deep inside a file entry",
         "<DistributionFiles><File><Name>F</Name><md5Sum>M</md5Sum>" + nested(1000, "") + "</File></DistributionFiles>",
         {},
         {u8("F=M")}},
        {"a 12 MB value of plain text",
         "<Long>" + plain + "</Long>",
         {QStringLiteral("Long=") + QString::fromLatin1(plain)},
         {}},
        {"a 12 MB value with references",
         "<Long>" + withReferences + "</Long>",
         {QStringLiteral("Long=") + withReferencesRead},
         {}},
        {"a 12 MB file name",
         "<DistributionFiles><File><Name>" + plain + "</Name><md5Sum>M</md5Sum></File></DistributionFiles>",
         {},
         {QString::fromLatin1(plain) + QStringLiteral("=M")}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const QByteArray document = wrapped(c.body.constData());
        writePrefsFile(document);
        LumoraPreferences p;
        p.LoadPrefs();
        const QStringList options = optionsOf(p);
        ASSERT_EQ(options.size(), c.options.size());
        // Compared through EXPECT_TRUE, since EXPECT_EQ would print both texts on a failure and
        // they can be 12 MB long. The message gives the length instead. The assertion on the sizes
        // above keeps both at(i) calls within range.
        for (qsizetype i = 0; i < options.size(); ++i)
            EXPECT_TRUE(options.at(i) == c.options.at(i)) << "option " << i << " of length " << options.at(i).size();
        EXPECT_TRUE(filesOf(p) == c.files);
        EXPECT_TRUE(readPrefsFile() == document) << "the file is kept as it is";
        // No message means that size and depth alone did not make the file count as damaged.
        EXPECT_TRUE(env.prompter.messages.isEmpty());
    }
}

// The cache beside the file answers for the version of the file it was made from, and for no other.
TEST_F(PrefsTest, LoadingTakesTheCacheOnlyForTheVersionOfTheFileItWasMadeFrom) {
    const QByteArray document =
        wrapped("<A>1</A>\n<DistributionFiles>\n<File>\n<Name>Interface\\AddOns\\X\\X.lua</Name>\n<md5Sum>"
                "0123456789abcdef0123456789abcdef</md5Sum>\n</File>\n</DistributionFiles>\n");
    const FileItem file = FileItem::fromPath(prefsFilePath());
    const QString cachePath = PreferencesCache::cacheOf(file).absolutePath();
    // Uses a new store each time, so what a load returns can come only from the file or from the
    // cache beside it.
    auto load = [] {
        LumoraPreferences p;
        p.LoadPrefs();
        return optionsOf(p) + filesOf(p);
    };
    const QStringList asWritten{u8("A=1"), u8("Interface\\AddOns\\X\\X.lua=0123456789abcdef0123456789abcdef")};

    writePrefsFile(document);
    EXPECT_EQ(load(), asWritten);
    ASSERT_TRUE(QFile::exists(cachePath)) << "the first load keeps what it read";
    EXPECT_EQ(load(), asWritten) << "read back from the cache";

    // A cache of this very version is believed: the load reads nothing else.
    QList<PreferencesReader::Entry> other{{PreferencesReader::Entry::Kind::Option, u8("FromCache"), u8("1"), {}}};
    PreferencesCache::write(file, *file.identity(), other);
    EXPECT_EQ(load(), QStringList{u8("FromCache=1")});

    // The file edited in place, to the same length: the cache is of another version.
    QByteArray edited = document;
    edited.replace("<A>1</A>", "<A>2</A>");
    {
        // ReadWrite does not truncate, and the edited bytes are exactly as long as the old ones.
        // Path and size therefore stay the same, and the cache has to recognise the new version by
        // something else.
        QFile inPlace(prefsFilePath());
        ASSERT_TRUE(inPlace.open(QIODevice::ReadWrite));
        inPlace.write(edited);
    }
    EXPECT_EQ(load().value(0), u8("A=2"));
    EXPECT_EQ(load().value(0), u8("A=2")) << "the cache made of the edited file";

    // A damaged cache is not used.
    for (const QByteArray& damage : {QByteArray("garbage"), QByteArray(), QByteArray(4096, '\xff')}) {
        QFile cache(cachePath);
        ASSERT_TRUE(cache.open(QIODevice::WriteOnly | QIODevice::Truncate));
        cache.write(damage);
        cache.close();
        EXPECT_EQ(load().value(0), u8("A=2"));
    }
    // Cut short, a cache of this version is not used either.
    bool read = false;
    const QByteArray whole = PreferencesCache::cacheOf(file).readAll(-1, &read);
    ASSERT_TRUE(read);
    {
        QFile cache(cachePath);
        ASSERT_TRUE(cache.open(QIODevice::WriteOnly | QIODevice::Truncate));
        // Cutting three bytes leaves the beginning as it was, so the loader has to notice that the
        // end is missing.
        cache.write(whole.left(whole.size() - 3));
    }
    // Index 1 is the stored file, which comes after the option and so lies nearer to the end that
    // was cut off.
    EXPECT_EQ(load().value(1), asWritten.at(1));

    // A password still in the file is never copied into the cache.
    QFile::remove(cachePath);
    writePrefsFile(wrapped("<UserName>me</UserName>\n<Password>from file</Password>\n"));
    // Loading moves the password to the credential store, but the document on disk still holds it
    // until the next save. No cache is made for such a version at all, as the last check shows.
    prefs().LoadPrefs();
    EXPECT_EQ(credentials.secret, std::optional<QString>(u8("from file")));
    EXPECT_FALSE(QFile::exists(cachePath));
}

TEST_F(PrefsTest, DuplicateFileNamesIndexTheLaterEntry) {
    writePrefsFile(wrapped("<DistributionFiles><File><Name>Interface\\AddOns\\A\\a.lua</Name><md5Sum>1</md5Sum></File>"
                           "<File><Name>INTERFACE\\AddOns\\A\\A.lua</Name><md5Sum>2</md5Sum></File>"
                           "</DistributionFiles>"));
    prefs().LoadPrefs();
    // A count of 1 means two entries, while the dictionary has one key, because its keys ignore
    // case. The list keeps both records and the later one wins the index.
    EXPECT_EQ(prefs().GetFileCount(), 1);
    EXPECT_EQ(prefs().LumoraFileDict.size(), 1);
    // The first entry's own spelling, looked up first, finds the later entry all the same.
    EXPECT_EQ(prefs().GetFileIndex(QStringLiteral("Interface\\AddOns\\A\\a.lua")), 1);
    EXPECT_EQ(prefs().GetFileIndex(QStringLiteral("interface\\addons\\a\\a.lua")), 1);
    EXPECT_TRUE(prefs().IsLumoraAddon(QStringLiteral("a")));
}

TEST_F(PrefsTest, LoadingLeavesTheStoreDirtyAndTheEventLoopRunning) {
    QByteArray body;
    for (int i = 0; i < 20; ++i)
        body += "<File><Name>Interface\\AddOns\\A\\" + QByteArray::number(i) + ".lua</Name><md5Sum>m</md5Sum></File>";
    writePrefsFile(wrapped("<A>1</A><DistributionFiles>" + body + "</DistributionFiles>"));
    const QByteArray before = readPrefsFile();
    // A save asked for while the store is half loaded must not write half of it.
    EventLoopProbe probe([this](int) {
        prefs().SetPref(QStringLiteral("Handler"), QStringLiteral("ran"));
        prefs().SavePrefs();
    });
    prefs().LoadPrefs();
    // At least one turn for each of the 20 file entries, so the program can go on handling events
    // during a long load.
    EXPECT_GE(probe.turns(), 20);
    EXPECT_EQ(readPrefsFile(), before);
    // The last index of 20 entries, so the handler's changes did not disturb the list being read.
    EXPECT_EQ(prefs().GetFileCount(), 19);
    EXPECT_TRUE(prefs().Dirty);
}

// Damaged and hostile files

struct DamagedCase {
    const char* name;
    QByteArray bytes;
};

TEST_F(PrefsTest, AFileThatIsNotWellFormedOrNotOursIsSetAsideTheUserToldAndTheDefaultsUsed) {
    // Builds a valid document of one option and 50 files, which the cut-off cases below take
    // pieces of.
    prefs().SetPref(QStringLiteral("Kept"), QStringLiteral("1"));
    for (int i = 0; i < 50; ++i)
        prefs().SetFile(-1, makeLumoraFile(QStringLiteral("Interface\\AddOns\\A\\%1.lua").arg(i), QStringLiteral("m")));
    const QByteArray good = prefs().serialize();
    // A fixed pattern instead of random bytes, so each run sees the same junk: it starts 7, 138,
    // 13. As 131 is odd, 256 bytes in a row contain each byte value once, zero included.
    QByteArray junk(4096, '\0');
    for (int i = 0; i < junk.size(); ++i)
        junk[i] = static_cast<char>((i * 131 + 7) % 256);
    // Each entity names the previous one ten times, so a1 stands for 10 copies of "lol" and a9 for
    // 10 to the power of 9, about 3 GB of text from a small document. It is used in element text,
    // in an attribute and below deep nesting.
    QByteArray bomb = "<?xml version=\"1.0\"?>\n<!DOCTYPE r [\n<!ENTITY a0 \"lol\">\n";
    for (int i = 1; i < 10; ++i) {
        bomb += "<!ENTITY a" + QByteArray::number(i) + " \"";
        for (int j = 0; j < 10; ++j)
            bomb += "&a" + QByteArray::number(i - 1) + ";";
        bomb += "\">\n";
    }
    // Nested deep as well, so that the deep nesting allowed cannot carry the expansion through.
    bomb += "]>\n<r><A>&a9;</A><B message=\"&a9;\">x</B>" + QByteArray("<c>").repeated(5000) + "&a9;" +
            QByteArray("</c>").repeated(5000) + "</r>";

    struct Case {
        const char* name;
        QByteArray bytes;
        // Looked for anywhere in the message. Several of these are libxml2's own words, such as
        // "Start tag expected", so a library version with other wording would fail the check
        // although the store behaves the same.
        const char* reason; // how the message says why
        bool ours = true;   // false: well-formed, but another program's file
    };
    const Case cases[] = {
        // Read as empty, another program's file would be saved over and lost.
        {"another root element", "<Anything><A>1</A></Anything>", "its root element is <Anything>, not <LumoraPrefs>",
         false},
        {"another program's XML with our lists",
         "<?xml version=\"1.0\"?>\n<config><DistributionFiles><File><Name>F</Name><md5Sum>M</md5Sum></File>"
         "</DistributionFiles></config>",
         "its root element is <config>, not <LumoraPrefs>", false},
        {"our name under a namespace prefix", "<x:LumoraPrefs xmlns:x=\"urn:other\"><A>1</A></x:LumoraPrefs>",
         "its root element is <x:LumoraPrefs>, not <LumoraPrefs>", false},
        {"cut off in the middle", good.left(good.size() / 2), "Premature end of data"},
        {"cut off before the last tag", good.left(good.size() - 3), "Opening and ending tag mismatch"},
        {"binary junk", junk, "line 1: "},
        {"empty file", QByteArray(), "line 1: Document is empty"},
        {"plain text", "KeepClean=1\nAutoRun=0\n", "line 1: Start tag expected"},
        {"mismatched tags", wrapped("<A>1</B>"), "line 3: Opening and ending tag mismatch"},
        {"two roots", "<a/><b/>", "Extra content at the end of the document"},
        {"forbidden character reference", wrapped("<A>&#0;</A>"), "line 3: "},
        {"undeclared entity", wrapped("<A>&nope;</A>"), "Entity 'nope' not defined"},
        {"entity-expansion bomb", bomb, "entity reference loop"},
        {"declared encoding that is not there", "<?xml version=\"1.0\" encoding=\"no-such\"?><r><A>1</A></r>",
         "line 1: "},
    };
    // Each rejected file leads to the defaults, and those ask once for the distribution list. The
    // total is compared with the number of cases after the loop.
    int fetches = 0;
    QStringList asideNames;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        writePrefsFile(c.bytes);
        env.prompter.messages.clear();
        LumoraPreferences p;
        p.FetchDistributions = [&fetches] {
            ++fetches;
        };
        // Placed directly round the load, so that nothing but the load's own output is judged.
        StderrCapture capture;
        p.LoadPrefs();
        EXPECT_EQ(capture.finish(), QByteArray()) << "libxml2 stays quiet";
        EXPECT_EQ(p.Prefs.keys(), kDefaultKeys);
        EXPECT_EQ(p.GetFileCount(), -1);
        // A load of a readable file leaves the store dirty. Here the defaults have just been
        // written, so nothing is left to save.
        EXPECT_FALSE(p.Dirty);
        const QByteArray written = readPrefsFile();
        EXPECT_EQ(written, p.serialize()) << "the file now holds the defaults";
        EXPECT_TRUE(written.contains("<KeepClean>0</KeepClean>"));

        // The damaged file is kept whole beside it, under a new name each time, and the user is told.
        const QStringList aside =
            QDir(env.prefsPath()).entryList({QStringLiteral("Lumora Prefs.damaged-*")}, QDir::Files);
        // Exactly one more file than after the previous case: earlier set-aside files are not
        // overwritten and no extra one appears. The names are collected so that the new one can be
        // told from the old.
        ASSERT_EQ(aside.size(), asideNames.size() + 1);
        QString added;
        for (const QString& name : aside) {
            if (!asideNames.contains(name))
                added = name;
        }
        asideNames.append(added);
        // The name carries a time in whole seconds, and several cases can run within one second,
        // hence the optional number at the end.
        EXPECT_TRUE(QRegularExpression(QStringLiteral("^Lumora Prefs\\.damaged-\\d{8}-\\d{6}(-\\d+)?$"))
                        .match(added)
                        .hasMatch())
            << added.toStdString();
        QFile kept(env.prefsPath() + u'/' + added);
        ASSERT_TRUE(kept.open(QIODevice::ReadOnly));
        EXPECT_TRUE(kept.readAll() == c.bytes);
        ASSERT_EQ(env.prompter.messages.size(), 1);
        const QString message = env.prompter.messages.first();
        // Another program's file is well-formed, so it must be described as foreign and not as
        // damaged. Both kinds are set aside in the same way.
        const QString problem = c.ours ? QStringLiteral("is damaged and could not be read")
                                       : QStringLiteral("is not a preferences file of this program");
        EXPECT_TRUE(
            message.startsWith(QStringLiteral("The preferences file \"%1\" %2 (").arg(prefsFilePath(), problem)))
            << message.toStdString();
        EXPECT_TRUE(message.contains(QString::fromUtf8(c.reason))) << message.left(300).toStdString();
        EXPECT_TRUE(message.contains(QStringLiteral("It was set aside as \"%1/%2\"").arg(env.prefsPath(), added)))
            << message.toStdString();
    }
    EXPECT_EQ(fetches, static_cast<int>(std::size(cases)));
    EXPECT_TRUE(window.events.contains(QStringLiteral("status:Preferences Saved")));
}

// A global, because libxml2 takes a plain function pointer that cannot carry a reference to the
// test.
int g_externalLoads = 0;

// Stands in for libxml2's loader of outside resources. It counts the call and returns null, so
// even a request that got this far would bring in no data.
xmlParserInputPtr countingLoader(const char*, const char*, xmlParserCtxtPtr) {
    ++g_externalLoads;
    return nullptr;
}

TEST_F(PrefsTest, NothingOutsideTheFileIsRead) {
    // The text is a marker: should it turn up in an option, this file was read through one of the
    // references below.
    const QString secretPath = env.root() + QStringLiteral("/secret.txt");
    {
        QFile secret(secretPath);
        ASSERT_TRUE(secret.open(QIODevice::WriteOnly));
        secret.write("TOPSECRET");
    }
    const QByteArray url = "file://" + secretPath.toUtf8();
    // One entity of 10000 characters, referred to 2000 times in element text and again in an
    // attribute. Expanded, each place would hold 20 million characters, without entities nested in
    // each other as in the expansion test above.
    QByteArray quadratic = "<!ENTITY big \"" + QByteArray(10000, 'x') + "\">";
    QByteArray manyRefs;
    for (int i = 0; i < 2000; ++i)
        manyRefs += "&big;";
    const QByteArray document =
        "<?xml version=\"1.0\"?>\n<!DOCTYPE r SYSTEM \"" + url + "\" [\n<!ENTITY ext SYSTEM \"" + url +
        "\">\n<!ENTITY % par SYSTEM \"" + url + "\">\n%par;\n<!ENTITY int \"inner\">\n" + quadratic +
        "\n]>\n<LumoraPrefs xmlns:xi=\"http://www.w3.org/2001/XInclude\"><A>&ext;</A><B>&int;</B>"
        "<C message=\"&int;\">x</C><D>" +
        manyRefs + "</D><E message=\"" + manyRefs + "\">y</E><xi:include href=\"" + url +
        "\" parse=\"text\"/></LumoraPrefs>";
    writePrefsFile(document);

    g_externalLoads = 0;
    // The loader is one setting for the whole process, so the previous one is kept and put back
    // once the load is over, or later tests would run with the counting one.
    const xmlExternalEntityLoader previous = xmlGetExternalEntityLoader();
    xmlSetExternalEntityLoader(&countingLoader);
    prefs().LoadPrefs();
    xmlSetExternalEntityLoader(previous);

    EXPECT_EQ(g_externalLoads, 0);
    for (const auto& entry : prefs().Prefs.entries()) {
        SCOPED_TRACE(entry.key.toStdString());
        EXPECT_FALSE(entry.value.contains(QStringLiteral("TOPSECRET")));
        EXPECT_FALSE(entry.value.contains(QStringLiteral("inner")));
        // The references must vanish rather than expand: whatever is left of an option, value and
        // comment together, stays below 100 characters.
        EXPECT_LT(entry.value.size() + prefs().GetPrefMessage(entry.key).size(), 100);
    }
    EXPECT_EQ(prefs().Prefs.value(QStringLiteral("A"), QStringLiteral("<none>")), QString());
    EXPECT_EQ(prefs().Prefs.value(QStringLiteral("C"), QStringLiteral("<none>")), QStringLiteral("x"));
    EXPECT_EQ(prefs().GetPrefMessage(QStringLiteral("C")), QString());
    EXPECT_EQ(readPrefsFile(), document) << "a well-formed document is kept";
}

TEST_F(PrefsTest, AnUnreadableFileIsAnErrorAndIsLeftAlone) {
    // A folder stands where the file should be, so it exists but cannot be read as a file. That is
    // not damage: nothing may be set aside or replaced by defaults, and the caller gets an error
    // instead.
    ASSERT_TRUE(QDir().mkpath(prefsFilePath() + QStringLiteral("/inside")));
    EXPECT_THROW(prefs().LoadPrefs(), LumoraError);
    EXPECT_TRUE(QFileInfo(prefsFilePath() + QStringLiteral("/inside")).isDir());
}

TEST_F(PrefsTest, LoadingRestoresLibxml2sErrorHandlers) {
    // libxml2 keeps its error handler in global state. The text "not xml" forces the error path,
    // where a handler put in for the load would be most easily left behind.
    const xmlStructuredErrorFunc before = xmlStructuredError;
    writePrefsFile("not xml");
    prefs().LoadPrefs();
    EXPECT_EQ(xmlStructuredError, before);
}

// Defaults

TEST_F(PrefsTest, MissingFileIsCreatedFromTheDefaults) {
    int fetches = 0;
    // Stands in for the download of the distribution list. It calls SavePrefs from inside the
    // load, so the load has to cope with a save of its own store while it creates the defaults.
    prefs().FetchDistributions = [this, &fetches] {
        ++fetches;
        // What a successful fetch does: replace the list, store the version, save.
        prefs().ClearDists();
        prefs().SetDist(-1, makeLumoraDistribution(1, QStringLiteral("Live")));
        prefs().SetDist(-1, makeLumoraDistribution(2, QStringLiteral("Beta")));
        prefs().SetPref(QStringLiteral("DBVersion"), QStringLiteral("42"));
        prefs().SavePrefs();
    };
    prefs().LoadPrefs();
    EXPECT_EQ(fetches, 1);
    // The fetch sets DBVersion again to 42, but the key keeps its place, so the order still
    // matches the list of defaults.
    EXPECT_EQ(prefs().Prefs.keys(), kDefaultKeys);
    const struct {
        const char* key;
        const char* value;
    } expected[] = {{"KeepClean", "0"},       {"DBVersion", "42"},     {"UseLauncher", "0"},  {"AutoPatch", "0"},
                    {"Windowed", "0"},        {"Muted", "0"},          {"OpenGL", "0"},       {"AutoRun", "0"},
                    {"UseDistribution", "1"}, {"UnifiedNoPatch", "1"}, {"UsePreUpdate", "1"}, {"ShowInstaller", "1"},
                    {"ShowOnlyChanged", "1"}, {"RunSetup", "1"}};
    for (const auto& e : expected)
        EXPECT_EQ(pref(u8(e.key)), u8(e.value)) << e.key;
    EXPECT_EQ(distsOf(prefs()), (QStringList{u8("1:Live"), u8("2:Beta")}));
    EXPECT_TRUE(QFile::exists(prefsFilePath()));
    EXPECT_TRUE(prefs().Dirty) << "loading always leaves the store dirty";
    EXPECT_TRUE(env.prompter.messages.isEmpty());
    EXPECT_EQ(prefs().theFile.absolutePath(), prefsFilePath());
}

TEST_F(PrefsTest, DefaultsOverwriteTheirOwnKeysOnly) {
    // Spelled in another case and given a comment, to show that the default finds the same option,
    // replaces its value and removes the old comment.
    prefs().SetPref(QStringLiteral("keepclean"), QStringLiteral("1"), QStringLiteral("a comment"));
    prefs().SetPref(QStringLiteral("Other"), QStringLiteral("x"));
    prefs().SetDist(-1, makeLumoraDistribution(5, QStringLiteral("Kept")));
    // GenerateDefaults saves at its end, so the store must know its file before the call.
    prefs().theFile = FileItem::fromPath(prefsFilePath());
    prefs().GenerateDefaults(); // no fetch installed: the list stays as it was
    EXPECT_EQ(pref(QStringLiteral("KeepClean")), QStringLiteral("0"));
    EXPECT_EQ(prefs().GetPrefMessage(QStringLiteral("KeepClean")), QString());
    EXPECT_EQ(pref(QStringLiteral("Other")), QStringLiteral("x"));
    EXPECT_EQ(distsOf(prefs()), QStringList{u8("5:Kept")});
    EXPECT_FALSE(prefs().Dirty);
    EXPECT_EQ(readPrefsFile(), prefs().serialize());
}

// The in-memory operations

TEST_F(PrefsTest, OptionsAndComments) {
    LumoraPreferences& p = prefs();
    // Preset to a value as callers do: when the key is missing GetPref returns false and this
    // stays, so the preset acts as the default.
    QString value = QStringLiteral("0");
    EXPECT_FALSE(p.GetPref(QStringLiteral("Missing"), value));
    EXPECT_EQ(value, QStringLiteral("0"));
    EXPECT_EQ(p.GetPrefMessage(QStringLiteral("Missing")), QString());

    p.SetPref(QStringLiteral("UsePreUpdate"), QStringLiteral("1"), QStringLiteral("c"));
    EXPECT_TRUE(p.GetPref(QStringLiteral("usepreupdate"), value));
    EXPECT_EQ(value, QStringLiteral("1"));
    EXPECT_EQ(p.GetPrefMessage(QStringLiteral("USEPREUPDATE")), QStringLiteral("c"));
    p.SetPref(QStringLiteral("usepreupdate"), QStringLiteral("0"));
    EXPECT_EQ(p.Prefs.keys(), QStringList{u8("UsePreUpdate")}) << "the first spelling stays";
    EXPECT_EQ(p.GetPrefMessage(QStringLiteral("UsePreUpdate")), QString()) << "a new value without comment clears it";

    p.RemovePref(QStringLiteral("USEPREUPDATE"));
    EXPECT_FALSE(p.GetPref(QStringLiteral("UsePreUpdate"), value));
    // The comments are kept apart from the values, so removing an option has to clear both; a
    // comment left behind would show up if the key were set again.
    EXPECT_FALSE(p.PrefMessage.contains(QStringLiteral("UsePreUpdate")));

    p.SetPref(QStringLiteral("A"), QStringLiteral("1"));
    p.ClearPrefs();
    EXPECT_TRUE(p.Prefs.isEmpty());
    EXPECT_TRUE(p.PrefMessage.isEmpty());
}

// The stored list belongs to the game folder it was made in. A file written before that was marked knew
// of one folder only, the one it names.
TEST_F(PrefsTest, TheStoredListIsMarkedWithTheGameFolderItWasMadeIn) {
    const QString folder = QStringLiteral("/games/World of Warcraft é");
    // Folder names are stored as Base64 of their UTF-8 bytes, which keeps any character of the
    // path within plain ASCII in the document.
    const QByteArray saved = folder.toUtf8().toBase64();
    // With line breaks, as the folder prompt stores it.
    QByteArray broken = saved;
    // The break is put after 12 characters, between two groups of four, and must be skipped when
    // the folder is decoded.
    broken.insert(12, '\n');
    const QByteArray file = "<DistributionFiles><File><Name>Interface\\AddOns\\A\\a.lua</Name><md5Sum>1</md5Sum>"
                            "</File></DistributionFiles>";
    struct Case {
        const char* what;
        QByteArray body;
        QString recordsFolder;
    };
    // A list without a mark takes the game folder named in WoWPath, and an existing mark wins over
    // WoWPath. With no list or no game folder, the result is empty.
    const Case cases[] = {
        {"an old file's list belongs to its game folder", "<WoWPath>" + broken + "</WoWPath>" + file, folder},
        {"a mark is kept as it is",
         "<WoWPath>" + saved + "</WoWPath><FilesWoWPath>" + QByteArray("/elsewhere").toBase64() + "</FilesWoWPath>" +
             file,
         QStringLiteral("/elsewhere")},
        {"a list without a game folder belongs to none", file, QString()},
        {"no list, no mark", "<WoWPath>" + saved + "</WoWPath>", QString()},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        writePrefsFile(wrapped(c.body.constData()));
        LumoraPreferences p;
        p.LoadPrefs();
        // Read straight after the load, before a save, so the mark has to be worked out while
        // loading.
        EXPECT_EQ(p.recordsFolder(), c.recordsFolder);
    }
    LumoraPreferences p;
    // The mark is an ordinary option named FilesWoWPath, so it reaches the file together with the
    // others.
    p.setRecordsFolder(folder);
    EXPECT_EQ(p.recordsFolder(), folder);
    EXPECT_TRUE(p.serialize().contains("<FilesWoWPath>" + saved + "</FilesWoWPath>"));
}

TEST_F(PrefsTest, StoredFileList) {
    LumoraPreferences& p = prefs();
    // An empty list has the count -1, and asking for an entry outside the list gives null instead
    // of failing.
    EXPECT_EQ(p.GetFileCount(), -1);
    EXPECT_EQ(p.GetFile(0), nullptr);
    EXPECT_EQ(p.GetFile(-1), nullptr);
    EXPECT_EQ(p.GetFileIndex(QStringLiteral("x")), -1);

    // SetFile with -1 appends and returns the new index. An index from 0 up to the count replaces
    // that entry, and other numbers are refused with -1.
    EXPECT_EQ(p.SetFile(-1, makeLumoraFile(QStringLiteral("Interface\\AddOns\\A\\a.lua"), QStringLiteral("1"))), 0);
    EXPECT_EQ(p.GetFileCount(), 0);
    EXPECT_EQ(p.SetFile(-1, makeLumoraFile(QStringLiteral("Interface\\AddOns\\B\\b.lua"), QStringLiteral("2"))), 1);
    EXPECT_EQ(p.SetFile(-1, makeLumoraFile(QStringLiteral("Interface\\AddOns\\B\\c.lua"), QStringLiteral("3"))), 2);
    EXPECT_TRUE(p.IsLumoraFile(QStringLiteral("interface\\addons\\b\\B.LUA")));
    // The addon is known because a file below its folder was stored. C is not, since c.lua is just
    // a file name inside B.
    EXPECT_TRUE(p.IsLumoraAddon(QStringLiteral("b")));
    EXPECT_FALSE(p.IsLumoraAddon(QStringLiteral("C")));

    // A second append of a stored name: two entries, the index points to the new one.
    EXPECT_EQ(p.SetFile(-1, makeLumoraFile(QStringLiteral("INTERFACE\\AddOns\\A\\A.lua"), QStringLiteral("4"))), 3);
    EXPECT_EQ(p.GetFileIndex(QStringLiteral("Interface\\AddOns\\A\\a.lua")), 3);

    // Outside the list: nothing changes.
    p.Dirty = false;
    // The last index is 3, so 4 is the next free place. Even that is refused, as appending is done
    // with -1 alone.
    EXPECT_EQ(p.SetFile(4, makeLumoraFile(QStringLiteral("x"))), -1);
    EXPECT_EQ(p.SetFile(-2, makeLumoraFile(QStringLiteral("x"))), -1);
    EXPECT_EQ(p.GetFileCount(), 3);
    EXPECT_FALSE(p.Dirty);

    // A replacement under another name leaves the old name unknown.
    EXPECT_EQ(p.SetFile(1, makeLumoraFile(QStringLiteral("Interface\\AddOns\\D\\d.lua"), QStringLiteral("5"))), 1);
    EXPECT_EQ(p.GetFile(1)->md5Sum, QStringLiteral("5"));
    EXPECT_EQ(p.GetFileIndex(QStringLiteral("Interface\\AddOns\\D\\d.lua")), 1);
    EXPECT_FALSE(p.IsLumoraFile(QStringLiteral("Interface\\AddOns\\B\\b.lua")));
    EXPECT_TRUE(p.Dirty);

    EXPECT_EQ(p.BuildFileList(), (QStringList{u8("Interface\\AddOns\\A\\a.lua"), u8("Interface\\AddOns\\D\\d.lua"),
                                              u8("Interface\\AddOns\\B\\c.lua"), u8("INTERFACE\\AddOns\\A\\A.lua")}));

    // With the rebuild flag set, the later entries move down by one and the index follows: c.lua
    // goes from 2 to 1 and A.lua from 3 to 2. Addon A stays known because the second of its two
    // entries is still stored.
    p.RemoveFileIdx(0, true);
    EXPECT_EQ(p.GetFileCount(), 2);
    EXPECT_EQ(p.GetFileIndex(QStringLiteral("Interface\\AddOns\\B\\c.lua")), 1);
    EXPECT_EQ(p.GetFileIndex(QStringLiteral("interface\\addons\\a\\a.lua")), 2);
    EXPECT_TRUE(p.IsLumoraAddon(QStringLiteral("A")));

    // Removes by name in another spelling and leaves c.lua at 0 and A.lua at 1. An unknown name or
    // an index beyond the list changes nothing.
    p.RemoveFileKey(QStringLiteral("interface\\addons\\d\\D.lua"), true);
    EXPECT_EQ(p.GetFileCount(), 1);
    EXPECT_EQ(p.GetFileIndex(QStringLiteral("Interface\\AddOns\\B\\c.lua")), 0);
    p.RemoveFileKey(QStringLiteral("not stored"), true);
    p.RemoveFileIdx(7, true);
    EXPECT_EQ(p.GetFileCount(), 1);

    p.ClearFiles();
    EXPECT_EQ(p.GetFileCount(), -1);
    EXPECT_TRUE(p.LumoraFileDict.isEmpty());
    EXPECT_TRUE(p.LumoraAddons.isEmpty());
}

// The checks look the names up mostly in stored order: in that order, in reverse, repeated, spelled in
// another case or not stored at all, each lookup answers as the index does.
TEST_F(PrefsTest, LookupsInAnyOrderFindTheirEntries) {
    LumoraPreferences& p = prefs();
    QStringList names;
    for (int i = 0; i < 6; ++i) {
        names.append(QStringLiteral("Interface\\AddOns\\A%1\\f%1.lua").arg(i));
        p.SetFile(-1, makeLumoraFile(names.last(), QString::number(i)));
    }
    // Goes forward, then backward, then jumps about, with 5 and 2 asked for twice in a row, so a
    // lookup that tries the neighbour of its last hit first cannot pass by luck.
    const int order[] = {0, 1, 2, 3, 4, 5, 5, 4, 3, 0, 2, 2, 1, 5, 0};
    for (const int i : order) {
        SCOPED_TRACE(i);
        EXPECT_EQ(p.GetFileIndex(names.at(i)), i);
        EXPECT_EQ(p.GetFileIndex(names.at(i).toUpper()), i);
        // A miss after each hit must not upset the next lookup.
        EXPECT_EQ(p.GetFileIndex(names.at(i) + u'x'), -1);
    }
    // The entries behind the removed one move down: name 3 is now at 2 and name 4 at 3, while name
    // 1 stays. A position remembered from before the removal would give the wrong answer.
    p.RemoveFileIdx(2, true);
    EXPECT_EQ(p.GetFileIndex(names.at(1)), 1);
    EXPECT_EQ(p.GetFileIndex(names.at(3)), 2);
    EXPECT_EQ(p.GetFileIndex(names.at(2)), -1);
    EXPECT_EQ(p.GetFileIndex(names.at(4)), 3);
}

// Names one after the other in the same addon, and names that only look alike: each stored name's addon
// is known, as the name itself gives it.
TEST_F(PrefsTest, EveryStoredNameMakesItsAddonKnown) {
    // Neighbouring names are alike on purpose: A beside AB, a slash instead of a backslash,
    // AddOnsX beside AddOns, and a second Interface\\AddOns deeper in a path. A shortcut that
    // compares only the start of the previous name would mix them up.
    const QStringList names = {
        u8("Interface\\AddOns\\A\\a.lua"),         u8("Interface\\AddOns\\A\\Libs\\b.lua"),
        u8("Interface\\AddOns\\AB\\c.lua"),        u8("Interface\\AddOns\\A\\d.lua"),
        u8("Interface\\AddOns\\A/Sub\\e.lua"),     u8("Interface\\AddOns\\A/Sub\\f.lua"),
        u8("Interface\\AddOnsX\\g.lua"),           u8("Interface\\AddOnsX\\G\\h.lua"),
        u8("Interface\\AddOns\\top.lua"),          u8("Interface\\AddOns\\top.lua\\i.lua"),
        u8("Interface\\DisabledAddOns\\D\\j.lua"), u8("Interface\\DisabledAddOns\\D\\Interface\\AddOns\\E\\k.lua"),
        u8("interface\\addons\\a\\l.lua"),         u8("Fonts\\m.ttf"),
    };
    LumoraPreferences& p = prefs();
    QSet<QString> expected;
    for (const QString& name : names) {
        SCOPED_TRACE(name.toStdString());
        p.SetFile(-1, makeLumoraFile(name, QStringLiteral("m")));
        const QString addOn = LumraFunctions::BuildAddOnNameFromAbsPath(name);
        // Case is folded because the addon keys ignore it, so A and a count as one when the sizes
        // are compared at the end.
        expected.insert(addOn.toCaseFolded());
        EXPECT_TRUE(p.IsLumoraAddon(addOn));
    }
    EXPECT_EQ(p.LumoraAddons.size(), expected.size());

    // An addon whose key was dropped is entered again by the next file in it.
    p.SetFile(-1, makeLumoraFile(u8("Interface\\AddOns\\A\\x.lua"), QStringLiteral("m")));
    // Without the rebuild, removing one file drops the addon's key at once, although other files
    // of A are still stored. x.lua of the same addon was stored last, so the next SetFile must not
    // skip entering the key merely because the addon is the same as before.
    p.RemoveFileIdx(p.GetFileIndex(names.at(0)), false);
    ASSERT_FALSE(p.IsLumoraAddon(QStringLiteral("A")));
    p.SetFile(-1, makeLumoraFile(u8("Interface\\AddOns\\A\\n.lua"), QStringLiteral("m")));
    EXPECT_TRUE(p.IsLumoraAddon(QStringLiteral("A")));
}

TEST_F(PrefsTest, RemovingSeveralEntriesThenRebuildingOnce) {
    LumoraPreferences& p = prefs();
    for (int i = 0; i < 5; ++i)
        p.SetFile(-1, makeLumoraFile(QStringLiteral("Interface\\AddOns\\A%1\\f.lua").arg(i), QStringLiteral("m")));
    // Removed from the back to the front, since each removal moves the later entries down; taking
    // 1 first would make 3 point at A4. The two rebuilds follow once, after both removals. A0, A2
    // and A4 remain, which puts A4 at index 2.
    p.RemoveFileIdx(3, false);
    p.RemoveFileIdx(1, false);
    p.RebuildFileDictionary();
    p.RebuildAddOnDictionary();
    EXPECT_EQ(p.GetFileIndex(QStringLiteral("Interface\\AddOns\\A4\\f.lua")), 2);
    EXPECT_EQ(p.GetFileIndex(QStringLiteral("Interface\\AddOns\\A3\\f.lua")), -1);
    EXPECT_EQ(p.LumoraAddons.size(), 3);
    EXPECT_FALSE(p.IsLumoraAddon(QStringLiteral("A1")));
}

TEST_F(PrefsTest, Distributions) {
    LumoraPreferences& p = prefs();
    EXPECT_EQ(p.GetDistCount(), -1);
    EXPECT_EQ(p.GetDist(0), nullptr);
    // Distributions follow the same index rules as files: -1 appends, an existing index replaces,
    // and counts are last indexes.
    EXPECT_EQ(p.SetDist(-1, makeLumoraDistribution(1, QStringLiteral("Live Release"))), 0);
    EXPECT_EQ(p.GetDistCount(), 0);
    EXPECT_EQ(p.SetDist(-1, makeLumoraDistribution(2, QStringLiteral("Beta"))), 1);
    EXPECT_EQ(p.GetDistIndex(QStringLiteral("live release")), 0);
    EXPECT_EQ(p.GetDistIndex(QStringLiteral("Gamma")), -1);
    EXPECT_EQ(p.SetDist(1, makeLumoraDistribution(3, QStringLiteral("Gamma"))), 1);
    EXPECT_EQ(p.GetDist(1)->DistValue, 3);
    p.Dirty = false;
    // The list ends at 1, so 2 is refused and the store is not marked as changed.
    EXPECT_EQ(p.SetDist(2, makeLumoraDistribution(4, QStringLiteral("x"))), -1);
    EXPECT_EQ(p.GetDist(-1), nullptr);
    EXPECT_FALSE(p.Dirty);
    // Unlike ClearFiles, clearing the distributions does not make the store dirty, so a caller who
    // wants the empty list saved has to change something else or set Dirty.
    p.ClearDists();
    EXPECT_EQ(p.GetDistCount(), -1);
    EXPECT_FALSE(p.Dirty);
}

TEST_F(PrefsTest, WhatMakesTheStoreDirty) {
    // Setting an option to the value it already has still counts as a change: the setters do not
    // compare, and the save does so later against the file. Calls that are refused or find nothing
    // leave the flag alone, and so do ClearPrefs and ClearDists although they remove entries.
    const struct {
        const char* name;
        std::function<void(LumoraPreferences&)> change;
        bool dirty;
    } cases[] = {
        {"SetPref", [](LumoraPreferences& p) { p.SetPref(QStringLiteral("A"), QStringLiteral("1")); }, true},
        {"SetPref with the same value",
         [](LumoraPreferences& p) { p.SetPref(QStringLiteral("Kept"), QStringLiteral("1")); }, true},
        {"RemovePref of a stored key", [](LumoraPreferences& p) { p.RemovePref(QStringLiteral("kept")); }, true},
        {"RemovePref of an unknown key", [](LumoraPreferences& p) { p.RemovePref(QStringLiteral("Nope")); }, false},
        {"ClearPrefs", [](LumoraPreferences& p) { p.ClearPrefs(); }, false},
        {"SetFile", [](LumoraPreferences& p) { p.SetFile(-1, makeLumoraFile(QStringLiteral("f"))); }, true},
        {"SetFile outside", [](LumoraPreferences& p) { p.SetFile(9, makeLumoraFile(QStringLiteral("f"))); }, false},
        {"SetFile without a record", [](LumoraPreferences& p) { p.SetFile(-1, nullptr); }, false},
        {"ClearFiles", [](LumoraPreferences& p) { p.ClearFiles(); }, true},
        {"RemoveFileIdx", [](LumoraPreferences& p) { p.RemoveFileIdx(0, true); }, true},
        {"RemoveFileKey", [](LumoraPreferences& p) { p.RemoveFileKey(QStringLiteral("Stored"), true); }, true},
        {"SetDist", [](LumoraPreferences& p) { p.SetDist(-1, makeLumoraDistribution(1, QStringLiteral("d"))); }, true},
        {"ClearDists", [](LumoraPreferences& p) { p.ClearDists(); }, false},
        {"reading",
         [](LumoraPreferences& p) {
             (void)p.GetFile(0);
             (void)p.serialize();
         },
         false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        LumoraPreferences p;
        p.SetPref(QStringLiteral("Kept"), QStringLiteral("1"));
        p.SetFile(-1, makeLumoraFile(QStringLiteral("Stored")));
        // The two entries above have already set the flag, so it is cleared to let the change
        // under test show its own effect.
        p.Dirty = false;
        c.change(p);
        EXPECT_EQ(p.Dirty, c.dirty);
    }
}

// Saving

TEST_F(PrefsTest, SaveShowsItsProgressAndWritesOnlyWhenDirty) {
    prefs().LoadPrefs(); // creates the file from the defaults
    prefs().SetFile(-1, makeLumoraFile(QStringLiteral("Interface\\AddOns\\A\\a.lua"), QStringLiteral("m")));
    // The load has recorded events of its own, and these must go before the exact comparison.
    window.events.clear();
    prefs().SavePrefs();
    // Quitting is blocked before the first section and allowed again after the final status, so
    // the program cannot be left in the middle of a write.
    EXPECT_EQ(window.events, (QStringList{u8("status:Saving preferences this may take a moment"), u8("quit:blocked"),
                                          u8("status:Saving Option preferences this may take a moment"),
                                          u8("status:Saving Distribution preferences this may take a moment"),
                                          u8("status:Saving Files preferences this may take a moment"),
                                          u8("status:Preferences Saved"), u8("quit:allowed")}));
    EXPECT_FALSE(prefs().Dirty);

    // The second save finds nothing to do: it does not even recreate a removed file.
    window.events.clear();
    // With the file gone, a second save that wrote anything at all would bring it back, which
    // makes the early return visible.
    ASSERT_TRUE(QFile::remove(prefsFilePath()));
    prefs().SavePrefs();
    EXPECT_TRUE(window.events.isEmpty());
    EXPECT_FALSE(QFile::exists(prefsFilePath()));
}

// Saving what the file already holds leaves the file itself alone, the same as the user sees it; whatever
// differs from the file (a change in memory or an edit on the disk) is written.
TEST_F(PrefsTest, ASaveOfWhatTheFileAlreadyHoldsLeavesTheFileAlone) {
    prefs().LoadPrefs();
    prefs().SetFile(-1, makeLumoraFile(QStringLiteral("Interface\\AddOns\\A\\a.lua"), QStringLiteral("m")));
    prefs().SavePrefs();
    const QByteArray saved = readPrefsFile();
    // Three days back, so a rewritten file shows a clearly newer time even where file times are
    // coarse.
    const QDateTime old = QDateTime::currentDateTime().addDays(-3);
    const auto setOld = [&] {
        QFile file(prefsFilePath());
        ASSERT_TRUE(file.open(QIODevice::ReadWrite));
        ASSERT_TRUE(file.setFileTime(old, QFileDevice::FileModificationTime));
    };
    const auto untouched = [&] {
        return QFileInfo(prefsFilePath()).lastModified() == old;
    };
    const auto save = [&] {
        window.events.clear();
        prefs().SavePrefs();
        EXPECT_FALSE(prefs().Dirty);
        EXPECT_EQ(window.events.first(), u8("status:Saving preferences this may take a moment"));
        // The last event is quitting being allowed again, so the final status is the one before
        // it. The user sees the same course whether or not the file was replaced.
        EXPECT_EQ(window.events.at(window.events.size() - 2), u8("status:Preferences Saved"));
    };

    // Each of these leaves the store dirty without changing what it would write, so the save
    // cannot rely on the flag and has to compare with the file.
    const std::pair<const char*, std::function<void()>> same[] = {
        {"loaded again",
         [&] {
             prefs().LoadPrefs();
         }},
        {"set to the same value",
         [&] {
             prefs().SetPref(QStringLiteral("KeepClean"), QStringLiteral("0"));
         }},
        {"the file list recorded again",
         [&] {
             prefs().SetFile(0, makeLumoraFile(QStringLiteral("Interface\\AddOns\\A\\a.lua"), QStringLiteral("m")));
         }},
    };
    for (const auto& [what, change] : same) {
        SCOPED_TRACE(what);
        setOld();
        change();
        ASSERT_TRUE(prefs().Dirty);
        save();
        EXPECT_TRUE(untouched());
        EXPECT_EQ(readPrefsFile(), saved);
    }

    // These run in order and build on each other: the first sets KeepClean to 1, and the disk edit
    // later replaces exactly that text with 2. Changing the order would leave the edit without
    // effect.
    const std::pair<const char*, std::function<void()>> different[] = {
        {"an option changed",
         [&] {
             prefs().SetPref(QStringLiteral("KeepClean"), QStringLiteral("1"));
         }},
        {"a sum changed",
         [&] {
             prefs().SetFile(0, makeLumoraFile(QStringLiteral("Interface\\AddOns\\A\\a.lua"), QStringLiteral("n")));
         }},
        {"the file edited on the disk",
         [&] {
             writePrefsFile(readPrefsFile().replace("<KeepClean>1</KeepClean>", "<KeepClean>2</KeepClean>"));
             // Writing the file gave it a new time, so it is set back again; otherwise the check
             // below would pass even if the save did nothing.
             setOld();
             prefs().Dirty = true;
         }},
        {"the file cut short on the disk",
         [&] {
             // Only the closing bracket of the last tag is missing, so the contents agree right up
             // to the end and the comparison has to cover the length as well.
             writePrefsFile(readPrefsFile().left(readPrefsFile().size() - 1));
             setOld();
             prefs().Dirty = true;
         }},
    };
    for (const auto& [what, change] : different) {
        SCOPED_TRACE(what);
        setOld();
        change();
        save();
        EXPECT_FALSE(untouched());
        EXPECT_EQ(readPrefsFile(), prefs().serialize());
    }
}

TEST_F(PrefsTest, SaveLetsTheEventLoopRunAfterEachFile) {
    prefs().theFile = FileItem::fromPath(prefsFilePath());
    for (int i = 0; i < 30; ++i)
        prefs().SetFile(-1, makeLumoraFile(QStringLiteral("Interface\\AddOns\\A\\%1.lua").arg(i), QStringLiteral("m")));
    // The handler does nothing; the probe is here to count how often the save lets events through.
    EventLoopProbe probe([](int) {});
    prefs().SavePrefs();
    EXPECT_GE(probe.turns(), 30);
}

TEST_F(PrefsTest, ChangesAndSavesDuringASaveAreWrittenToo) {
    prefs().theFile = FileItem::fromPath(prefsFilePath());
    for (int i = 0; i < 10; ++i)
        prefs().SetFile(-1, makeLumoraFile(QStringLiteral("Interface\\AddOns\\A\\%1.lua").arg(i), QStringLiteral("m")));
    int nestedSaves = 0;
    // Acts on two fixed turns inside the running save, the third and the sixth, as turns are
    // counted from 0. With ten files, each giving at least one turn, both fall within it.
    EventLoopProbe probe([&](int turn) {
        if (turn == 2) {
            prefs().SetPref(QStringLiteral("Late"), QStringLiteral("1"));
            prefs().SavePrefs(); // nested: the running save takes it over
            ++nestedSaves;
        } else if (turn == 5) {
            // A change without a save of its own, during the yields of the same pass.
            prefs().SetFile(-1, makeLumoraFile(QStringLiteral("Interface\\AddOns\\B\\late.lua"), QStringLiteral("n")));
        }
    });
    prefs().SavePrefs();
    EXPECT_EQ(nestedSaves, 1);
    EXPECT_FALSE(prefs().Dirty);
    EXPECT_EQ(readPrefsFile(), prefs().serialize());
    EXPECT_TRUE(readPrefsFile().contains("<Late>1</Late>"));
    EXPECT_TRUE(readPrefsFile().contains("late.lua"));
    // The nested call must not start a save of its own: the opening status and the quit block
    // appear once, while the files section appears at least twice because the running save makes
    // another pass for the changes.
    EXPECT_EQ(window.events.count(QStringLiteral("status:Saving preferences this may take a moment")), 1);
    EXPECT_EQ(window.events.count(QStringLiteral("quit:blocked")), 1);
    EXPECT_EQ(window.events.last(), QStringLiteral("quit:allowed"));
    EXPECT_GE(window.events.count(QStringLiteral("status:Saving Files preferences this may take a moment")), 2);
}

TEST_F(PrefsTest, ASaveThatKeepsMeetingChangesEndsAndStaysDirty) {
    prefs().theFile = FileItem::fromPath(prefsFilePath());
    for (int i = 0; i < 5; ++i)
        prefs().SetFile(-1, makeLumoraFile(QStringLiteral("Interface\\AddOns\\A\\%1.lua").arg(i), QStringLiteral("m")));
    // Changes the store in each pause, so a save that repeated itself until nothing had changed
    // would not end. The number of passes has to be limited.
    EventLoopProbe probe([this](int turn) { prefs().SetPref(QStringLiteral("Tick"), QString::number(turn)); });
    prefs().SavePrefs();
    EXPECT_TRUE(prefs().Dirty) << "the last changes are saved next time";
    EXPECT_EQ(window.events.last(), QStringLiteral("quit:allowed"));
    // Checked through a fresh store: the last index 4 means that all five files were written, even
    // though the store was changing meanwhile.
    LumoraPreferences other;
    other.LoadPrefs();
    EXPECT_EQ(other.GetFileCount(), 4) << "what was written is whole";
}

TEST_F(PrefsTest, AFailedWriteKeepsTheStoreDirtyAndRaisesAnError) {
    // The file's place is taken by a folder, so it cannot be replaced.
    ASSERT_TRUE(QDir().mkpath(prefsFilePath()));
    prefs().theFile = FileItem::fromPath(prefsFilePath());
    prefs().SetPref(QStringLiteral("A"), QStringLiteral("1"));
    EXPECT_THROW(prefs().SavePrefs(), LumoraError);
    EXPECT_TRUE(prefs().Dirty);
    // Quitting is allowed again although the save ended with an exception, or the user could no
    // longer close the program.
    EXPECT_EQ(window.events.last(), QStringLiteral("quit:allowed"));
    EXPECT_FALSE(window.events.contains(QStringLiteral("status:Preferences Saved")));
    // The folder blocking the place is the only entry, so the failed attempt left no temporary
    // file behind.
    EXPECT_EQ(QDir(env.prefsPath()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden),
              QStringList{u8("Lumora Prefs")});

    // Once the place is free, the next save writes.
    ASSERT_TRUE(QDir().rmdir(prefsFilePath()));
    prefs().SavePrefs();
    EXPECT_FALSE(prefs().Dirty);
    EXPECT_TRUE(readPrefsFile().contains("<A>1</A>"));
}

/// A tiny file system mounted over a folder while it lives; only root can mount.
class TinyFileSystem {
public:
    explicit TinyFileSystem(const QString& path)
        : m_path(path.toLocal8Bit()) {
        // The first test keeps other users from trying, and a refused mount leaves the flag false
        // as well, so the caller can skip instead of filling the real disk. The size option limits
        // the file system to 64 KiB.
        m_mounted = ::geteuid() == 0 && ::mount("tmpfs", m_path.constData(), "tmpfs", 0, "size=64k") == 0;
    }
    ~TinyFileSystem() {
        // Unmounts just what was mounted here. MNT_DETACH takes the mount out of the tree at once
        // even if something in it is still open.
        if (m_mounted)
            ::umount2(m_path.constData(), MNT_DETACH);
    }
    bool mounted() const { return m_mounted; }

private:
    QByteArray m_path;
    bool m_mounted = false;
};

TEST_F(PrefsTest, AFullDiskLeavesTheOldFileWhole) {
    // A local of the test, so it is unmounted before the fixture's environment is destroyed and
    // its folder is the original one again.
    TinyFileSystem tiny(env.prefsPath());
    if (!tiny.mounted())
        GTEST_SKIP() << "needs root to mount a small file system";
    prefs().LoadPrefs();
    prefs().SetPref(QStringLiteral("Marker"), QStringLiteral("old"));
    prefs().SavePrefs();
    const QByteArray before = readPrefsFile();
    ASSERT_TRUE(before.contains("<Marker>old</Marker>"));

    for (int i = 0; i < 2000; ++i)
        prefs().SetFile(-1, makeLumoraFile(QStringLiteral("Interface\\AddOns\\Addon%1\\Sub\\File%1.lua").arg(i),
                                           QStringLiteral("0123456789abcdef0123456789abcdef")));
    // Makes sure the new contents alone exceed the file system, whatever the format adds, so the
    // failure below really comes from the full disk.
    ASSERT_GT(prefs().serialize().size(), 64 * 1024);
    EXPECT_THROW(prefs().SavePrefs(), LumoraError);
    EXPECT_EQ(readPrefsFile(), before);
    EXPECT_TRUE(prefs().Dirty);
    EXPECT_EQ(window.events.last(), QStringLiteral("quit:allowed"));
    QStringList left = QDir(env.prefsPath()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden);
    // The cache beside the file is allowed to be there and is taken out of the list; anything else
    // besides the preferences would be a leftover of the failed save.
    left.removeAll(u8("Lumora Prefs.cache"));
    EXPECT_EQ(left, QStringList{u8("Lumora Prefs")}) << "no temporary file is left behind";
}

// The upload password

TEST_F(PrefsTest, PasswordLivesInTheCredentialStoreOnly) {
    prefs().theFile = FileItem::fromPath(prefsFilePath());
    prefs().SetPref(QStringLiteral("UserName"), QStringLiteral("me"));
    // Takes the ordinary SetPref call, but the value ends up in the credential store and not in
    // Prefs. The characters & and < show that it gets there without XML escaping.
    prefs().SetPref(QStringLiteral("Password"), QStringLiteral("s3cret&<"), QStringLiteral("comment"));
    EXPECT_EQ(credentials.secret, std::optional<QString>(u8("s3cret&<")));
    EXPECT_FALSE(prefs().Prefs.contains(QStringLiteral("Password")));
    // Storing a password marks the store as changed even though nothing in Prefs did.
    EXPECT_TRUE(prefs().Dirty);
    prefs().SavePrefs();
    // Lower-cased before the search, so an element named Password in any mixture of cases would be
    // found.
    EXPECT_FALSE(readPrefsFile().toLower().contains("password"));
    EXPECT_FALSE(readPrefsFile().contains("s3cret"));

    QString value;
    EXPECT_TRUE(prefs().GetPref(QStringLiteral("PASSWORD"), value));
    EXPECT_EQ(value, QStringLiteral("s3cret&<"));

    prefs().SetPref(QStringLiteral("password"), QStringLiteral("other"));
    EXPECT_EQ(credentials.secret, std::optional<QString>(u8("other")));

    // Cleared so that the check below shows what removing the password does by itself.
    prefs().Dirty = false;
    prefs().RemovePref(QStringLiteral("Password"));
    EXPECT_FALSE(credentials.secret.has_value());
    EXPECT_TRUE(prefs().Dirty);
    value = QStringLiteral("unchanged");
    EXPECT_FALSE(prefs().GetPref(QStringLiteral("Password"), value));
    EXPECT_EQ(value, QStringLiteral("unchanged"));
    EXPECT_TRUE(env.prompter.messages.isEmpty());
}

TEST_F(PrefsTest, PasswordFoundInTheFileMovesToTheCredentialStore) {
    // The element is in lower case, since option names ignore case and an older spelling must be
    // recognised too.
    writePrefsFile(wrapped("<UserName>me</UserName>\n<password>from file</password>\n"));
    prefs().LoadPrefs();
    EXPECT_EQ(credentials.secret, std::optional<QString>(u8("from file")));
    EXPECT_EQ(prefs().Prefs.keys(), QStringList{u8("UserName")});
    // The password is still in the file at this point. The dirty flag is what makes the next save
    // write the file without it.
    EXPECT_TRUE(prefs().Dirty);
    prefs().SavePrefs();
    EXPECT_FALSE(readPrefsFile().toLower().contains("password"));
    EXPECT_FALSE(readPrefsFile().contains("from file"));
    QString value;
    EXPECT_TRUE(prefs().GetPref(QStringLiteral("Password"), value));
    EXPECT_EQ(value, QStringLiteral("from file"));
}

TEST_F(PrefsTest, WithoutACredentialStoreThePasswordIsKeptNowhereAndTheUserIsToldOnce) {
    credentials.available = false;
    prefs().theFile = FileItem::fromPath(prefsFilePath());
    prefs().SetPref(QStringLiteral("Password"), QString()); // nothing to lose, nothing to tell
    EXPECT_TRUE(env.prompter.messages.isEmpty());
    // Set twice with a single message expected: the second failure is silent, so the user is not
    // told again for each attempt.
    prefs().SetPref(QStringLiteral("Password"), QStringLiteral("s3cret"));
    prefs().SetPref(QStringLiteral("Password"), QStringLiteral("again"));
    EXPECT_EQ(env.prompter.messages, QStringList{LumoraPreferences::noCredentialStoreMessage()});
    EXPECT_FALSE(prefs().Prefs.contains(QStringLiteral("Password")));
    QString value = QStringLiteral("default");
    // With no store available the password counts as missing, and the caller's default stays.
    EXPECT_FALSE(prefs().GetPref(QStringLiteral("Password"), value));
    EXPECT_EQ(value, QStringLiteral("default"));
    prefs().SavePrefs();
    EXPECT_FALSE(readPrefsFile().contains("s3cret"));
    EXPECT_FALSE(readPrefsFile().contains("again"));
    // Removing it has nothing to report, so the number of messages stays at one.
    prefs().RemovePref(QStringLiteral("Password"));
    EXPECT_EQ(env.prompter.messages.size(), 1);
}

TEST_F(PrefsTest, WithoutACredentialStoreAPasswordInTheFileIsDroppedAndTheUserIsTold) {
    credentials.available = false;
    writePrefsFile(wrapped("<Password>from file</Password>\n<A>1</A>\n"));
    prefs().LoadPrefs();
    // A text of its own is used here, because a password already in the file is lost, not merely
    // one just typed.
    EXPECT_EQ(env.prompter.messages, QStringList{LumoraPreferences::noCredentialStoreForFileMessage()});
    EXPECT_EQ(prefs().Prefs.keys(), QStringList{u8("A")});
    prefs().SavePrefs();
    EXPECT_FALSE(readPrefsFile().contains("from file"));
    // Both messages count as the same notice: after the one for the file, typing a password does
    // not bring up the other.
    prefs().SetPref(QStringLiteral("Password"), QStringLiteral("typed"));
    EXPECT_EQ(env.prompter.messages.size(), 1) << "told once per run";
}

// The preferences are written before the game folder's lock is taken, so nothing could safely clean up
// after a save killed half-way: it must leave the old file whole and nothing beside it.
TEST_F(PrefsTest, ASaveKilledHalfWayLeavesTheOldFileAndNoTemporaryBesideIt) {
    prefs().theFile = FileItem::fromPath(prefsFilePath());
    prefs().SetPref(QStringLiteral("AutoPatch"), QStringLiteral("1"));
    prefs().SavePrefs();
    const QByteArray before = readPrefsFile();
    // Lists hidden and system entries too, taken after a finished save, so the later comparison
    // finds a leftover under any name.
    const QStringList entries =
        QDir(env.prefsPath()).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
    // The old file must stay far below the limit used further down, so that the limit can stop
    // only the new contents.
    ASSERT_LT(before.size(), 4096);

    prefs().SetPref(QStringLiteral("Big"), QString(200000, u'x'));
    // SIGXFSZ is what a process gets when a write passes its file size limit. The limit of 65536
    // bytes lies between the old file, below 4096, and the new one, above 200000, so the save dies
    // after writing part of its data and has no chance to tidy up.
    EXPECT_EQ(KilledWrite::signalOf(65536, [this] { prefs().SavePrefs(); }), SIGXFSZ);

    EXPECT_EQ(readPrefsFile(), before);
    EXPECT_EQ(QDir(env.prefsPath()).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot),
              entries);
}

} // namespace
