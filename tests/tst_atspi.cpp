// What a screen reader finds in the real program: its accessible tree read
// over AT-SPI, on an X server and a D-Bus session of the test's own.
#include "tests/testsupport.h"

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <optional>
#include <ostream>
#include <string>

#include <csignal>
#include <sys/prctl.h>

namespace {

// Both names are handed to the helper script. It is run in three ways: "check" to test the Python
// bindings, "dump" to read the tree as JSON, and "set-value" to change a control. The macro must
// expand to a string literal, since QStringLiteral accepts nothing else.
const QString Script = QStringLiteral(VRILLANE_ATSPI_SCRIPT);
const QString Application = QStringLiteral("Vrillane");

// The first Python that has AT-SPI's introspection bindings.
QString pythonWithAtspi()
{
    // The system interpreter is tried first, so it wins over another python3 that stands earlier
    // on PATH. When PATH leads to the same file it is in the list twice, which costs a second
    // check and nothing more.
    QStringList candidates { QStringLiteral("/usr/bin/python3") };
    const QString onPath = QStandardPaths::findExecutable(QStringLiteral("python3"));
    if (!onPath.isEmpty())
        candidates << onPath;
    for (const QString &python : candidates) {
        QProcess check;
        check.start(python, { Script, QStringLiteral("check") });
        // The wait has to come first, because the exit status and code mean something only once
        // the process has ended. A python that cannot be started makes the wait return false, so
        // the loop moves on to the next candidate.
        if (check.waitForFinished(20000) && check.exitStatus() == QProcess::NormalExit && check.exitCode() == 0)
            return python;
    }
    return QString();
}

// Why the test cannot run here, or nothing when it can.
std::optional<std::string> missingPackages()
{
    // The first thing found missing is the one reported. The lookups of files come before the
    // Python check, which has to start a process and may wait up to 20 seconds for each candidate.
    for (const char *tool : { "Xvfb", "xdotool", "dbus-daemon" }) {
        if (QStandardPaths::findExecutable(QLatin1String(tool)).isEmpty())
            return std::string("needs ") + tool;
    }
    // This is the D-Bus activation file through which a session bus starts the AT-SPI bus on
    // demand. Without it the private bus would run but no accessible tree could be reached.
    if (!QFile::exists(QStringLiteral("/usr/share/dbus-1/services/org.a11y.Bus.service")))
        return std::string("needs the AT-SPI bus (Debian: at-spi2-core)");
    if (pythonWithAtspi().isEmpty())
        return std::string("needs python3 with AT-SPI's bindings (Debian: python3-gi gir1.2-atspi-2.0)");
    return std::nullopt;
}

// A D-Bus session bus of the test's own, on which the AT-SPI bus starts.
// The AT-SPI bus puts its socket in the runtime folder: each session has a
// folder of its own, so that tests running side by side never share a bus.
class SessionBus
{
public:
    SessionBus()
    {
        // An early return leaves m_address empty. That is how a failed start is told to the
        // caller, which checks address() before going on.
        if (!m_runtime.isValid())
            return;
        // A runtime folder must belong to its user alone, so the mode is set to 0700 before the
        // daemon sees it.
        QFile::setPermissions(m_runtime.path(), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("XDG_RUNTIME_DIR"), m_runtime.path());
        m_daemon.setProcessEnvironment(env);
        // The modifier runs in the child between fork and exec. It asks the kernel to kill the
        // daemon when its parent dies, which covers a test run that crashes and never reaches the
        // destructor.
        m_daemon.setChildProcessModifier([] { ::prctl(PR_SET_PDEATHSIG, SIGKILL); });
        m_daemon.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        // With --nofork the daemon stays the very process QProcess started, so it can be watched
        // and ended later. --print-address=1 writes the bus address to descriptor 1, the standard
        // output read below.
        m_daemon.start(QStringLiteral("dbus-daemon"),
                       { QStringLiteral("--session"), QStringLiteral("--nofork"), QStringLiteral("--print-address=1") });
        if (!m_daemon.waitForStarted(5000))
            return;
        // The address may arrive in pieces, so the bytes are gathered until a newline shows that
        // the line is complete. A daemon that has died ends the wait early, as no more can come.
        waitUntil([this] {
            m_daemon.waitForReadyRead(100);
            m_output += m_daemon.readAllStandardOutput();
            return m_output.contains('\n') || m_daemon.state() == QProcess::NotRunning;
        });
        m_address = QString::fromLocal8Bit(m_output.left(m_output.indexOf('\n'))).trimmed();
    }
    ~SessionBus()
    {
        // This also covers a constructor that returned before starting anything, since a QProcess
        // that was never started counts as not running.
        if (m_daemon.state() == QProcess::NotRunning)
            return;
        // The AT-SPI bus it started goes with it.
        m_daemon.terminate();
        // The daemon gets five seconds to end by itself before it is killed. The last wait lets
        // the killed process be gone before the members are destroyed.
        if (!m_daemon.waitForFinished(5000))
            m_daemon.kill();
        m_daemon.waitForFinished(5000);
    }
    SessionBus(const SessionBus &) = delete;
    SessionBus &operator=(const SessionBus &) = delete;

    QString address() const { return m_address; }
    QString runtimeFolder() const { return m_runtime.path(); }

private:
    // Members are destroyed in reverse order, so the daemon goes before the folder that holds its
    // sockets. Keep m_runtime declared first.
    QTemporaryDir m_runtime;
    QProcess m_daemon;
    QByteArray m_output;
    QString m_address;
};

// The output stays as bytes because it goes straight to the JSON parser, while the errors become
// text for failure messages. A default ScriptRun counts as failed.
struct ScriptRun
{
    bool ok = false;
    QByteArray output;
    QString errors;
};

// One node of the tree, with everything below it.
using Node = QJsonObject;

// Walks depth first and adds a parent before its children. The search goes on below a node that
// matched, so nested matches are found too. A node without "children" gives an empty array, which
// ends the recursion.
void collect(const Node &node, const std::function<bool(const Node &)> &match, QList<Node> &found)
{
    if (match(node))
        found << node;
    for (const QJsonValue &child : node.value(QLatin1String("children")).toArray())
        collect(child.toObject(), match, found);
}

// The root itself is tested along with everything below it. Each result is a snapshot with its own
// subtree, so a later change in the program does not show in it.
QList<Node> nodes(const Node &root, const std::function<bool(const Node &)> &match)
{
    QList<Node> found;
    collect(root, match, found);
    return found;
}

// A node without this key gives an empty string, so an empty Node fails a comparison instead of
// crashing the test. The same holds for name().
QString role(const Node &node)
{
    return node.value(QLatin1String("role")).toString();
}

QString name(const Node &node)
{
    return node.value(QLatin1String("name")).toString();
}

// Gives the names of the labelling nodes, not the nodes themselves. The tests compare the whole
// list, so an extra label is noticed as well as a wrong one.
QStringList labelledBy(const Node &node)
{
    QStringList names;
    for (const QJsonValue &label : node.value(QLatin1String("labelledBy")).toArray())
        names << label.toString();
    return names;
}

// The top-level window of this name.
std::optional<Node> window(const Node &application, const QString &title)
{
    // Looks at the direct children of the application alone, so a control deeper down that bears
    // the same name is not taken for a window.
    for (const QJsonValue &child : application.value(QLatin1String("children")).toArray()) {
        if (name(child.toObject()) == title)
            return child.toObject();
    }
    return std::nullopt;
}

// The number a value label shows: "Speed: (1.5)" gives 1.5.
std::optional<double> labelNumber(const QString &text)
{
    static const QRegularExpression number(QStringLiteral("\\(([-0-9.]+)\\)$"));
    const QRegularExpressionMatch match = number.match(text);
    if (!match.hasMatch())
        return std::nullopt;
    return match.captured(1).toDouble();
}

// The real program with its tree open to AT-SPI, the Options dialog shown,
// shared by the tests of one run.
class AtspiTest : public ::testing::Test
{
protected:
    // GoogleTest calls this once for each suite. AtspiSlider inherits it, so the slider tests get
    // a fresh bus, screen and program of their own, kept in the same static members.
    static void SetUpTestSuite()
    {
        s_skip = missingPackages();
        if (s_skip)
            return;
        s_python = pythonWithAtspi();
        TestStore::clear();
        // The bus comes first because its address and folder go into the program's environment
        // below.
        s_bus = std::make_unique<SessionBus>();
        ASSERT_FALSE(s_bus->address().isEmpty()) << "the private D-Bus session did not start";
        s_screen = std::make_unique<ScreenSession>();
        ASSERT_TRUE(s_screen->isRunning()) << "Xvfb did not start";
        // The program must share the bus and runtime folder that script() uses, or the two would
        // look at different accessible trees. The last variable makes Qt offer its tree though no
        // screen reader has announced itself.
        ASSERT_TRUE(s_screen->startProgram({ QStringLiteral("DBUS_SESSION_BUS_ADDRESS=") + s_bus->address(),
                                             QStringLiteral("XDG_RUNTIME_DIR=") + s_bus->runtimeFolder(),
                                             QStringLiteral("QT_LINUX_ACCESSIBILITY_ALWAYS_ON=1") }));
        s_main = s_screen->findWindow(QStringLiteral("Vrillane"));
        ASSERT_NE(s_main, 0u);
        // Button 3 is the right button in X, and the dialog sought next is what every test here
        // reads.
        s_screen->click(s_main, 100, 200, 3);
        s_options = s_screen->findWindow(QStringLiteral("Options"));
        ASSERT_NE(s_options, 0u);
    }

    static void TearDownTestSuite()
    {
        // The screen and its program end before the bus they are connected to. When the suite was
        // skipped both pointers are null and reset() does nothing.
        s_screen.reset();
        s_bus.reset();
    }

    void SetUp() override
    {
        // Skipping or failing in SetUp keeps the test body from running, so the bodies may use
        // s_screen and s_bus without checking them. The state check also catches a program that
        // ended during an earlier test.
        if (s_skip)
            GTEST_SKIP() << *s_skip;
        ASSERT_TRUE(s_screen && s_screen->program().state() == QProcess::Running) << "the program is not running";
        ASSERT_NE(s_options, 0u);
    }

    static ScriptRun script(const QStringList &arguments)
    {
        QProcess python;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"), s_bus->address());
        env.insert(QStringLiteral("XDG_RUNTIME_DIR"), s_bus->runtimeFolder());
        env.insert(QStringLiteral("DISPLAY"), s_screen->displayName());
        python.setProcessEnvironment(env);
        python.start(s_python, QStringList { Script } + arguments);
        ScriptRun run;
        // If the 60 seconds run out, ok stays false and the destructor of QProcess kills the
        // script on return.
        run.ok = python.waitForFinished(60000) && python.exitStatus() == QProcess::NormalExit
                && python.exitCode() == 0;
        run.output = python.readAllStandardOutput();
        run.errors = QString::fromLocal8Bit(python.readAllStandardError());
        return run;
    }

    // The program's tree once it shows a window of this name.
    static Node tree(const QString &title)
    {
        // A failed dump is recorded but does not stop the test, as a fatal assertion needs a
        // function returning void. Output that is not JSON gives an empty Node, and the caller's
        // own checks then fail.
        const ScriptRun run = script({ QStringLiteral("dump"), Application, title });
        EXPECT_TRUE(run.ok) << run.errors.toStdString();
        return QJsonDocument::fromJson(run.output).object();
    }

    // The tree once it satisfies condition, or as it last was.
    static Node treeWhen(const QString &title, const std::function<bool(const Node &)> &condition)
    {
        // Each round runs the script again and replaces last, so after a timeout the caller still
        // gets the newest tree and its expectations show what was there.
        Node last;
        waitUntil([&] {
            last = tree(title);
            return condition(last);
        });
        return last;
    }

    // Reads the tree anew on every call. If the window is missing an empty Node comes back, in
    // which no slider, label or list is found.
    static Node options() { return window(tree(QStringLiteral("Options")), QStringLiteral("Options")).value_or(Node()); }

    // Holds the reason for skipping; no value means the suite can run.
    static inline std::optional<std::string> s_skip;
    static inline QString s_python;
    static inline std::unique_ptr<SessionBus> s_bus;
    static inline std::unique_ptr<ScreenSession> s_screen;
    static inline unsigned long s_main = 0;
    static inline unsigned long s_options = 0;
};

TEST_F(AtspiTest, mainWindowIsAFrameThatSaysWhatItIsAndHowToReachTheOptions)
{
    // The dump waits on the Options window, but the node taken from it is the main window: both
    // are children of the application.
    const std::optional<Node> main = window(tree(QStringLiteral("Options")), QStringLiteral("Vrillane"));
    ASSERT_TRUE(main);
    EXPECT_EQ(role(*main), "frame");
    const QString description = main->value(QLatin1String("description")).toString();
    EXPECT_TRUE(description.contains(QLatin1String("helix"))) << description.toStdString();
    EXPECT_TRUE(description.contains(QLatin1String("Menu key"))) << description.toStdString();
    EXPECT_TRUE(description.contains(QLatin1String("Shift+F10"))) << description.toStdString();
}

TEST_F(AtspiTest, optionsWindowIsADialog)
{
    EXPECT_EQ(role(options()), "dialog");
}

struct SliderRow
{
    const char *name;
    const char *caption; // the slider's name; its label starts "caption: ("
    double minimum;
    double maximum;
    double step;
};

// GoogleTest finds this by the argument's type, so it must stay in the same namespace as
// SliderRow. Without it a failing row would be printed as raw bytes.
void PrintTo(const SliderRow &row, std::ostream *os)
{
    *os << row.name;
}

class AtspiSlider : public AtspiTest, public ::testing::WithParamInterface<SliderRow>
{
};

// Heard as the label shows it, and labelled by that label alone.
TEST_P(AtspiSlider, saysTheNumberItsLabelShowsAndIsLabelledByThatLabel)
{
    const SliderRow &row = GetParam();
    const Node dialog = options();
    const QString caption = QLatin1String(row.caption);
    // The name must match exactly and the role too, because the label begins with the same words.
    // For speed the control is "Speed" and its label reads like "Speed: (1.5)".
    const QList<Node> sliders = nodes(dialog, [&](const Node &n) { return name(n) == caption && role(n) == "scroll bar"; });
    ASSERT_EQ(sliders.size(), 1) << "no slider " << row.caption;
    const QList<Node> labels =
            nodes(dialog, [&](const Node &n) { return role(n) == "label" && name(n).startsWith(caption + ": ("); });
    ASSERT_EQ(labels.size(), 1) << "no label for " << row.caption;
    const Node &slider = sliders.first();
    EXPECT_EQ(labelledBy(slider), QStringList { name(labels.first()) });
    const std::optional<double> shown = labelNumber(name(labels.first()));
    ASSERT_TRUE(shown) << name(labels.first()).toStdString();
    const QJsonObject value = slider.value(QLatin1String("value")).toObject();
    EXPECT_DOUBLE_EQ(value.value(QLatin1String("current")).toDouble(), *shown);
    EXPECT_DOUBLE_EQ(value.value(QLatin1String("minimum")).toDouble(), row.minimum);
    EXPECT_DOUBLE_EQ(value.value(QLatin1String("maximum")).toDouble(), row.maximum);
    EXPECT_DOUBLE_EQ(value.value(QLatin1String("step")).toDouble(), row.step);
}

// These ranges are the ones the command line tests expect of the matching flags, for example 10 to
// 300 for the number of lines. A changed limit has to be changed in both places.
INSTANTIATE_TEST_SUITE_P(Options, AtspiSlider,
                         ::testing::Values(SliderRow { "sleep", "Sleep", 0, 100, 1 },
                                           SliderRow { "speed", "Speed", 0.1, 4, 0.1 },
                                           SliderRow { "atomWidth", "Atom width", 1, 10, 1 },
                                           SliderRow { "angle", "Angle", 0, 90, 1 },
                                           SliderRow { "lineSpace", "Line space", 1, 7, 0.1 },
                                           SliderRow { "forEachLine", "For each line", 0, 360, 1 },
                                           SliderRow { "rudWidth", "RUD Width", 0, 150, 1 },
                                           SliderRow { "numberOfLines", "Number of lines", 10, 300, 1 }),
                         rowName);

TEST_F(AtspiTest, noControlIsLabelledByTheFrameRoundIt)
{
    const Node dialog = options();
    const QList<Node> labelled = nodes(dialog, [](const Node &n) {
        const QStringList by = labelledBy(n);
        return by.contains(QLatin1String("RUD:")) || by.contains(QLatin1String("Atom colors"));
    });
    // Adds one failure per control found, so a single run names all of them. An empty list passes.
    for (const Node &n : labelled)
        ADD_FAILURE() << role(n).toStdString() << " \"" << name(n).toStdString() << "\" is labelled by its frame";
    const QList<Node> lists = nodes(dialog, [](const Node &n) { return role(n) == "combo box"; });
    ASSERT_EQ(lists.size(), 1);
    EXPECT_EQ(labelledBy(lists.first()), QStringList { QStringLiteral("Line colors:") });
}

TEST_F(AtspiTest, valueSetByTheScreenReaderMovesTheSliderAndItsLabel)
{
    // Away from whatever it holds, so that the change shows.
    const Node before = options();
    const QList<Node> labels =
            nodes(before, [](const Node &n) { return role(n) == "label" && name(n).startsWith("Speed: ("); });
    ASSERT_EQ(labels.size(), 1);
    // The target must differ from the current value, or the wait below would succeed at once and
    // prove nothing: 2.5 becomes 1.5, anything else becomes 2.5. Both numbers are exact in binary,
    // so comparing with == works.
    const double target = labelNumber(name(labels.first())) == 2.5 ? 1.5 : 2.5;
    const ScriptRun set = script({ QStringLiteral("set-value"), Application, QStringLiteral("Options"),
                             QStringLiteral("Speed"), QString::number(target) });
    ASSERT_TRUE(set.ok) << set.errors.toStdString();
    const QString expected = QStringLiteral("Speed: (%1)").arg(target);
    // The value is set from another process, so the label is polled until it reads "Speed: (2.5)"
    // or "Speed: (1.5)". The slider is then taken from that same tree, because the nodes in before
    // never change.
    const Node after = treeWhen(QStringLiteral("Options"), [&](const Node &root) {
        return !nodes(root, [&](const Node &n) { return name(n) == expected; }).isEmpty();
    });
    const QList<Node> sliders = nodes(after, [](const Node &n) { return name(n) == "Speed" && role(n) == "scroll bar"; });
    ASSERT_EQ(sliders.size(), 1);
    EXPECT_EQ(labelledBy(sliders.first()), QStringList { expected });
    EXPECT_DOUBLE_EQ(sliders.first().value(QLatin1String("value")).toObject().value(QLatin1String("current")).toDouble(),
                     target);
}

TEST_F(AtspiTest, aboutPictureCarriesTheCreditsText)
{
    // The About button, in the right-hand column under OK.
    s_screen->click(s_options, 416 + 40, 40 + 12, 1);
    const unsigned long about = s_screen->findWindow(QStringLiteral("About..."));
    ASSERT_NE(about, 0u);
    const std::optional<Node> box = window(tree(QStringLiteral("About...")), QStringLiteral("About..."));
    ASSERT_TRUE(box);
    EXPECT_EQ(role(*box), "dialog");
    const QList<Node> pictures = nodes(*box, [](const Node &n) { return role(n) == "image"; });
    ASSERT_EQ(pictures.size(), 1);
    // The credits may stand in the name or in the description, so both are searched. The newline
    // between them keeps a phrase from matching across the join.
    const QString heard = name(pictures.first()) + QLatin1Char('\n')
            + pictures.first().value(QLatin1String("description")).toString();
    for (const char *line : { "The developer:", "The beta-testers:", "Developed the year 2002" })
        EXPECT_TRUE(heard.contains(QLatin1String(line))) << heard.toStdString();

    // Escape is OK: the Options dialog is back as it was.
    s_screen->key(about, QStringLiteral("Escape"));
    // The other tests of the suite share this dialog, so the test does not end until the About box
    // is gone and Options can be seen again.
    EXPECT_TRUE(waitUntil([&] { return !s_screen->isViewable(about); }));
    EXPECT_TRUE(waitUntil([&] { return s_screen->isViewable(s_options); }));
}

} // namespace
