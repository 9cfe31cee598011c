#include "base/settings.h"
#include "commandrunner.h"
#include "crossthreadspy.h"
#include "fakeserver.h"
#include "ftpserverprocess.h"
#include "wire/localfilename.h"
#include "network/downloadurlcommand.h"
#include "network/mainnetworkthread.h"

#include <QDir>
#include <QFile>
#include <QLoggingCategory>
#include <QMutex>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QTest>

#include <curl/curl.h>

namespace {

QByteArray readFile(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<missing>");
}

void writeFile(const QString &path, const QByteArray &bytes)
{
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    QCOMPARE(file.write(bytes), bytes.size());
}

// The GET the command sends for `target` with `offset` bytes present.
QByteArray expectedGet(const QByteArray &target, qint64 offset, const QByteArray &extra = {})
{
    return "GET " + target + " HTTP/1.1\r\nHost: 127.0.0.1\r\nContent-Range: "
        + QByteArray::number(offset) + "-*\r\nContent-Length: 0\r\n" + extra + "\r\n";
}

// Whether `sequence` occurs in `commands` in this order (others may come between).
bool inOrder(const QStringList &commands, const QStringList &sequence)
{
    qsizetype next = 0;
    for (const QString &command : commands) {
        if (next < sequence.size() && command == sequence.at(next))
            ++next;
    }
    return next == sequence.size();
}

// Every debug line of the process, while an instance lives.
class DebugCapture final
{
public:
    DebugCapture()
    {
        QLoggingCategory::setFilterRules(QStringLiteral("pelorin.*.debug=true"));
        previous = qInstallMessageHandler(&DebugCapture::handle);
    }
    ~DebugCapture()
    {
        qInstallMessageHandler(previous);
        QLoggingCategory::setFilterRules(QStringLiteral("pelorin.*.debug=false"));
    }
    QString text() const
    {
        QMutexLocker lock(&mutex);
        return lines.join(QLatin1Char('\n'));
    }

private:
    static void handle(QtMsgType, const QMessageLogContext &, const QString &message)
    {
        QMutexLocker lock(&mutex);
        lines.append(message);
    }
    static inline QMutex mutex;
    static inline QStringList lines;
    QtMessageHandler previous = nullptr;
};

} // namespace

class TestDownloadUrlCommand : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void init();

    void localFileName_data();
    void localFileName();
    void refusedBeforeAnyConnection_data();
    void refusedBeforeAnyConnection();
    void httpRequestLine_data();
    void httpRequestLine();
    void httpResponses_data();
    void httpResponses();
    void httpProgressAndDefaultPort();
    void httpProgressIsBounded();
    void ftpRetrievals_data();
    void ftpRetrievals();
    void ftpRefusalsLeaveTheFileAlone_data();
    void ftpRefusalsLeaveTheFileAlone();
    void ftpDefaultPort();
    void passwordsNeverInDebugOutput();
    void schedulerAnnouncesAndClearsThePendingMark();

private:
    QTemporaryDir tempDir;
    QTemporaryDir ftpRoot;
    FtpServerProcess ftp;
    QString target;
};

void TestDownloadUrlCommand::initTestCase()
{
    curl_global_init(CURL_GLOBAL_ALL);
    BaseCommand::registerMetaTypes();
    NetworkLimits limits;
    limits.transferStallSeconds = 3;
    NetworkLimits::set(limits);
    QVERIFY(tempDir.isValid());
    QVERIFY(ftpRoot.isValid());
    QDir root(ftpRoot.path());
    QVERIFY(root.mkpath(QStringLiteral("pub/dir")));
    QVERIFY(root.mkpath(QStringLiteral("private")));
    writeFile(root.filePath(QStringLiteral("pub/dir/file.bin")), QByteArray("\x00\x01\r\n\xff" "binary", 11));
    writeFile(root.filePath(QStringLiteral("pub/dir/my file.bin")), "spaced name");
    writeFile(root.filePath(QStringLiteral("pub/dir/empty.bin")), "");
    writeFile(root.filePath(QStringLiteral("top.bin")), "at the root");
    QVERIFY2(ftp.start(ftpRoot.path(), {QStringLiteral("alice:Zq7-secret")}), qPrintable(ftp.errorText()));
}

void TestDownloadUrlCommand::init()
{
    target = tempDir.filePath(QStringLiteral("target.bin"));
    QFile::remove(target);
    ftp.clearLog();
}

void TestDownloadUrlCommand::localFileName_data()
{
    QTest::addColumn<QString>("url");
    QTest::addColumn<QString>("name");
    QTest::addColumn<bool>("safe");

    QTest::newRow("plain") << "http://h/a/file.bin" << "file.bin" << true;
    QTest::newRow("escape and query") << "http://h/x/My%20File.zip?x=1" << "My File.zip" << true;
    QTest::newRow("query only") << "http://h/x/?id=5" << "" << false;
    QTest::newRow("name and query") << "http://h/x/file.bin?id=5" << "file.bin" << true;
    QTest::newRow("encoded UTF-8") << "http://h/%C3%A9.txt" << QStringLiteral("\u00e9.txt") << true;
    QTest::newRow("typed non-ASCII") << QStringLiteral("http://h/caf\u00e9.txt")
                                     << QStringLiteral("caf\u00e9.txt") << true;
    QTest::newRow("ends in slash") << "http://h/dir/" << "" << false;
    QTest::newRow("dot dot") << "http://h/dir/%2E%2E" << ".." << false;
    QTest::newRow("dot") << "http://h/dir/." << "." << false;
    QTest::newRow("encoded slash climbs") << "http://h/x/..%2F..%2Fetc" << "../../etc" << false;
    QTest::newRow("encoded backslash") << "http://h/x/a%5Cb" << "a\\b" << false;
    QTest::newRow("encoded NUL") << "http://h/x/a%00b" << QString(QStringLiteral("a")) + QChar(0) + "b"
                                 << false;
    QTest::newRow("blanks trimmed") << "http://h/x/%20a.txt%20" << "a.txt" << true;
}

void TestDownloadUrlCommand::localFileName()
{
    QFETCH(QString, url);
    QFETCH(QString, name);
    QFETCH(bool, safe);
    QCOMPARE(LocalFileName::fromUrl(url), name);
    QCOMPARE(LocalFileName::isSafe(name), safe);
    QCOMPARE(LocalFileName::isSafeTargetPath(tempDir.path() + '/' + name), safe);
}

void TestDownloadUrlCommand::refusedBeforeAnyConnection_data()
{
    QTest::addColumn<QString>("url");
    QTest::addColumn<QString>("path"); // "%T" is the temporary folder

    const QString fine = QStringLiteral("%T/target.bin");
    QTest::newRow("https") << "https://127.0.0.1:%P/f.bin" << fine;
    QTest::newRow("file scheme") << "file:///etc/passwd" << fine;
    QTest::newRow("other scheme") << "gopher://127.0.0.1:%P/f.bin" << fine;
    QTest::newRow("no host") << "http:///f.bin" << fine;
    QTest::newRow("not an address") << "just words" << fine;
    QTest::newRow("ftp folder only") << "ftp://127.0.0.1:%P/dir/" << fine;
    QTest::newRow("ftp host only") << "ftp://127.0.0.1:%P" << fine;
    QTest::newRow("ftp line break in name") << "ftp://127.0.0.1:%P/a%0D%0ADELE%20x" << fine;
    QTest::newRow("target is the folder's parent") << "http://127.0.0.1:%P/f.bin" << "%T/..";
    QTest::newRow("target climbs out") << "http://127.0.0.1:%P/f.bin" << "%T/a/../../f.bin";
    QTest::newRow("target without a name") << "http://127.0.0.1:%P/f.bin" << "%T/";
    QTest::newRow("relative target") << "http://127.0.0.1:%P/f.bin" << "target.bin";
}

void TestDownloadUrlCommand::refusedBeforeAnyConnection()
{
    QFETCH(QString, url);
    QFETCH(QString, path);
    FakeServer server;
    path.replace(QLatin1String("%T"), tempDir.path());
    writeFile(target, "kept");

    CommandRunner runner(new DownloadUrlCommand(4, url.replace(QLatin1String("%P"), QString::number(server.port())), path));
    QVERIFY(runner.run());
    QCOMPARE(runner.startedCount(), 1);
    QCOMPARE(runner.finishedResults(), QList{BaseCommand::InitialDataFormatError});
    QTest::qWait(50);
    QCOMPARE(server.connectionCount(), 0);
    QCOMPARE(readFile(target), QByteArray("kept"));
    QVERIFY(!QFile::exists(tempDir.filePath(QStringLiteral("f.bin"))));
}

void TestDownloadUrlCommand::httpRequestLine_data()
{
    QTest::addColumn<QString>("url");
    QTest::addColumn<QByteArray>("request");

    QTest::newRow("path") << "http://127.0.0.1:%1/files/a.bin" << expectedGet("/files/a.bin", 0);
    QTest::newRow("path and query as typed")
        << "http://127.0.0.1:%1/a%20b/f%2F.bin?x=1&y=%26%3D" << expectedGet("/a%20b/f%2F.bin?x=1&y=%26%3D", 0);
    QTest::newRow("blank typed in the path is encoded")
        << "http://127.0.0.1:%1/a b/f.bin" << expectedGet("/a%20b/f.bin", 0);
    QTest::newRow("host only asks for the root") << "http://127.0.0.1:%1" << expectedGet("/", 0);
    QTest::newRow("user and password")
        << "http://bob:s%3Acret@127.0.0.1:%1/f.bin"
        << expectedGet("/f.bin", 0, "Authorization: Basic " + QByteArray("bob:s:cret").toBase64() + "\r\n");
    QTest::newRow("user without password")
        << "http://bob@127.0.0.1:%1/f.bin"
        << expectedGet("/f.bin", 0, "Authorization: Basic " + QByteArray("bob:").toBase64() + "\r\n");
}

void TestDownloadUrlCommand::httpRequestLine()
{
    QFETCH(QString, url);
    QFETCH(QByteArray, request);
    FakeServer server;
    const quint16 port = server.openDataPort(
        FakeScript().awaitText("\r\n\r\n").send(FakeScript::httpResponse(200, "body")).close());

    CommandRunner runner(new DownloadUrlCommand(1, url.arg(port), target));
    QVERIFY(runner.run());
    QCOMPARE(runner.finishedResults(), QList{BaseCommand::NoError});
    QCOMPARE(server.received(0, port), request);
    QCOMPARE(readFile(target), QByteArray("body"));
}

void TestDownloadUrlCommand::httpResponses_data()
{
    QTest::addColumn<QByteArray>("existing");
    QTest::addColumn<FakeScript>("reply");
    QTest::addColumn<BaseCommand::CommandResult>("result");
    QTest::addColumn<QByteArray>("after");

    auto reply = [] { return FakeScript().awaitText("\r\n\r\n"); };
    const QByteArray partial = "abcd";
    QTest::newRow("new file")
        << QByteArray() << reply().send(FakeScript::httpResponse(200, "whole")).close()
        << BaseCommand::NoError << QByteArray("whole");
    QTest::newRow("resumed at the offset")
        << partial
        << reply().send(FakeScript::httpResponse(206, "efghij", "Content-Range: bytes 4-9/10\r\n")).close()
        << BaseCommand::NoError << QByteArray("abcdefghij");
    QTest::newRow("range ignored: the whole file replaces the part")
        << partial << reply().send(FakeScript::httpResponse(200, "ABCDEFGHIJ")).close()
        << BaseCommand::NoError << QByteArray("ABCDEFGHIJ");
    QTest::newRow("range at another offset: nothing written")
        << partial
        << reply().send(FakeScript::httpResponse(206, "cdefghij", "Content-Range: bytes 2-9/10\r\n")).close()
        << BaseCommand::ConnectionError << partial;
    QTest::newRow("already complete")
        << partial
        << reply().send(FakeScript::httpResponse(416, "", "Content-Range: bytes */4\r\n")).close()
        << BaseCommand::NoError << partial;
    QTest::newRow("not found: body not written")
        << partial << reply().send(FakeScript::httpResponse(404, "<html>gone</html>")).close()
        << BaseCommand::ConnectionError << partial;
    QTest::newRow("closed before an answer")
        << partial << reply().close() << BaseCommand::ConnectionError << partial;
    QTest::newRow("body cut short")
        << QByteArray()
        << reply().sendCut(FakeScript::httpResponse(200, "0123456789"), 
                           FakeScript::httpResponse(200, "0123456789").size() - 5)
        << BaseCommand::ConnectionError << QByteArray("01234");
    // Only 200 and 206 carry the file.
    QTest::newRow("204 to a resumed request: the part stays")
        << partial << reply().send(FakeScript::httpResponse(204, "")).close()
        << BaseCommand::ConnectionError << partial;
    QTest::newRow("202 to a resumed request: its text is not the file")
        << partial << reply().send(FakeScript::httpResponse(202, "queued")).close()
        << BaseCommand::ConnectionError << partial;
    QTest::newRow("206 without a length, closed short of its range: what came stays")
        << partial
        << reply().send("HTTP/1.1 206 Partial Content\r\nContent-Range: bytes 4-9/10\r\n\r\nefg").close()
        << BaseCommand::ConnectionError << QByteArray("abcdefg");
    QTest::newRow("chunked 206 running past its range: stops at the end")
        << partial
        << reply().send("HTTP/1.1 206 Partial Content\r\nContent-Range: bytes 4-9/10\r\n"
                        "Transfer-Encoding: chunked\r\n\r\nc\r\nefghijXXXXXX\r\n0\r\n\r\n").close()
        << BaseCommand::ConnectionError << QByteArray("abcdefghij");
}

void TestDownloadUrlCommand::httpResponses()
{
    QFETCH(QByteArray, existing);
    QFETCH(FakeScript, reply);
    QFETCH(BaseCommand::CommandResult, result);
    QFETCH(QByteArray, after);
    if (!existing.isEmpty())
        writeFile(target, existing);
    FakeServer server;
    const quint16 port = server.openDataPort(reply);

    CommandRunner runner(new DownloadUrlCommand(2, QStringLiteral("http://127.0.0.1:%1/f.bin").arg(port), target));
    QVERIFY(runner.run());
    QCOMPARE(runner.finishedResults(), QList{result});
    QCOMPARE(server.received(0, port), expectedGet("/f.bin", existing.size()));
    QCOMPARE(readFile(target), after);
}

void TestDownloadUrlCommand::httpProgressAndDefaultPort()
{
    // Port 80 is free and ours only when the tests run with the rights to take it.
    QTcpServer server;
    if (!server.listen(QHostAddress::LocalHost, 80))
        QSKIP("cannot listen on port 80 here");
    const QByteArray body(300000, 'x');
    QByteArray request;
    connect(&server, &QTcpServer::newConnection, this, [&] {
        QTcpSocket *socket = server.nextPendingConnection();
        connect(socket, &QTcpSocket::readyRead, socket, [&, socket] {
            request += socket->readAll();
            if (request.endsWith("\r\n\r\n")) {
                socket->write("HTTP/1.1 200 OK\r\nContent-Length: " + QByteArray::number(body.size())
                              + "\r\n\r\n" + body);
                socket->disconnectFromHost();
            }
        });
    });
    CommandRunner runner(new DownloadUrlCommand(3, QStringLiteral("http://127.0.0.1/big.bin"), target));
    QVERIFY(runner.run());
    QCOMPARE(runner.finishedResults(), QList{BaseCommand::NoError});
    QCOMPARE(request, expectedGet("/big.bin", 0));
    QCOMPARE(readFile(target), body);
    const QList<CommandRunner::Progress> progress = runner.progress();
    QVERIFY(!progress.isEmpty());
    QCOMPARE(progress.last().currentState, qulonglong(body.size()));
    QCOMPARE(progress.last().fullState, qulonglong(body.size()));
}

void TestDownloadUrlCommand::httpProgressIsBounded()
{
    QByteArray body(3 * 1024 * 1024 + 17, Qt::Uninitialized);
    for (int i = 0; i < body.size(); ++i)
        body[i] = char(i * 7 + i / 251);
    // Sent in a few hundred pieces apart, so libcurl reports progress that often.
    const QByteArray response = FakeScript::httpResponse(200, body);
    FakeScript script = FakeScript().awaitText("\r\n\r\n");
    for (qsizetype at = 0; at < response.size(); at += 16384)
        script.send(response.mid(at, 16384)).pause(2);
    FakeServer server;
    const quint16 port = server.openDataPort(script.close());
    CommandRunner runner(
        new DownloadUrlCommand(3, QStringLiteral("http://127.0.0.1:%1/big.bin").arg(port), target));
    QVERIFY(runner.run());
    QCOMPARE(runner.finishedResults(), QList{BaseCommand::NoError});
    QCOMPARE(readFile(target), body);

    // About a hundred reports, each a step forward, the last one complete.
    const QString problem = runner.throttledProgressProblem(qulonglong(body.size()));
    QVERIFY2(problem.isEmpty(), qPrintable(problem));
}

void TestDownloadUrlCommand::ftpRetrievals_data()
{
    QTest::addColumn<QString>("url");
    QTest::addColumn<QByteArray>("existing");
    QTest::addColumn<QByteArray>("content");
    QTest::addColumn<QStringList>("sequence");

    const QByteArray binary("\x00\x01\r\n\xff" "binary", 11);
    QTest::newRow("anonymous")
        << "ftp://127.0.0.1:%1/pub/dir/file.bin" << QByteArray() << binary
        << QStringList{"USER anonymous", "PASS ******", "CWD /pub/dir", "TYPE I", "RETR file.bin"};
    QTest::newRow("named login")
        << "ftp://alice:Zq7-secret@127.0.0.1:%1/pub/dir/file.bin" << QByteArray() << binary
        << QStringList{"USER alice", "PASS ******", "CWD /pub/dir", "TYPE I", "RETR file.bin"};
    QTest::newRow("file under the root")
        << "ftp://127.0.0.1:%1/top.bin" << QByteArray() << QByteArray("at the root")
        << QStringList{"USER anonymous", "CWD /", "TYPE I", "RETR top.bin"};
    QTest::newRow("escaped blank reaches the server decoded")
        << "ftp://127.0.0.1:%1/pub/dir/my%20file.bin" << QByteArray() << QByteArray("spaced name")
        << QStringList{"CWD /pub/dir", "RETR my file.bin"};
    QTest::newRow("longer existing file keeps no old tail")
        << "ftp://127.0.0.1:%1/top.bin" << QByteArray("an older and much longer copy of the file")
        << QByteArray("at the root") << QStringList{"CWD /", "RETR top.bin"};
    QTest::newRow("empty file empties the target")
        << "ftp://127.0.0.1:%1/pub/dir/empty.bin" << QByteArray("old") << QByteArray()
        << QStringList{"CWD /pub/dir", "RETR empty.bin"};
}

void TestDownloadUrlCommand::ftpRetrievals()
{
    QFETCH(QString, url);
    QFETCH(QByteArray, existing);
    QFETCH(QByteArray, content);
    QFETCH(QStringList, sequence);
    if (!existing.isEmpty())
        writeFile(target, existing);

    CommandRunner runner(new DownloadUrlCommand(5, url.arg(ftp.port()), target));
    QVERIFY(runner.run());
    QCOMPARE(runner.finishedResults(), QList{BaseCommand::NoError});
    QCOMPARE(readFile(target), content);
    QTRY_VERIFY2(inOrder(ftp.commands(), sequence), qPrintable(ftp.commands().join(" | ")));
    if (!content.isEmpty()) {
        QVERIFY(!runner.progress().isEmpty());
        QCOMPARE(runner.progress().last().currentState, qulonglong(content.size()));
        QCOMPARE(runner.progress().last().fullState, qulonglong(content.size()));
    }
}

void TestDownloadUrlCommand::ftpRefusalsLeaveTheFileAlone_data()
{
    QTest::addColumn<QString>("url");
    QTest::addColumn<QString>("refused");

    QTest::newRow("login refused") << "ftp://alice:wrong@127.0.0.1:%P/pub/dir/file.bin" << "PASS ******";
    QTest::newRow("unknown user") << "ftp://mallory:x@127.0.0.1:%P/pub/dir/file.bin" << "PASS ******";
    QTest::newRow("missing folder") << "ftp://127.0.0.1:%P/nowhere/file.bin" << "CWD /nowhere";
    QTest::newRow("missing file") << "ftp://127.0.0.1:%P/pub/dir/none.bin" << "SIZE none.bin";
    QTest::newRow("no server") << "ftp://127.0.0.1:%C/pub/dir/file.bin" << "";
}

void TestDownloadUrlCommand::ftpRefusalsLeaveTheFileAlone()
{
    QFETCH(QString, url);
    QFETCH(QString, refused);
    writeFile(target, "the user's bytes");

    CommandRunner runner(new DownloadUrlCommand(6, url.replace(QLatin1String("%P"), QString::number(ftp.port()))
                                                    .replace(QLatin1String("%C"), QString::number(FakeServer::closedPort())), target));
    QVERIFY(runner.run(20000));
    QCOMPARE(runner.startedCount(), 1);
    QCOMPARE(runner.finishedResults(), QList{BaseCommand::ConnectionError});
    QCOMPARE(readFile(target), QByteArray("the user's bytes"));
    if (!refused.isEmpty())
        QTRY_VERIFY2(ftp.commands().contains(refused), qPrintable(ftp.commands().join(" | ")));
    QVERIFY(!ftp.commands().join(' ').contains(QLatin1String("RETR")));
}

void TestDownloadUrlCommand::ftpDefaultPort()
{
    FtpServerProcess standard;
    if (!standard.start(ftpRoot.path(), {}, 21))
        QSKIP("cannot run an FTP server on port 21 here");
    CommandRunner runner(new DownloadUrlCommand(7, QStringLiteral("ftp://127.0.0.1/top.bin"), target));
    QVERIFY(runner.run());
    QCOMPARE(runner.finishedResults(), QList{BaseCommand::NoError});
    QCOMPARE(readFile(target), QByteArray("at the root"));
}

void TestDownloadUrlCommand::passwordsNeverInDebugOutput()
{
    const QString password = QStringLiteral("Zq7-secret");
    DebugCapture capture;
    {
        FakeServer server;
        const quint16 port = server.openDataPort(
            FakeScript().awaitText("\r\n\r\n").send(FakeScript::httpResponse(404, "no")).close());
        CommandRunner runner(new DownloadUrlCommand(
            8, QStringLiteral("http://alice:%1@127.0.0.1:%2/f.bin").arg(password).arg(port), target));
        QVERIFY(runner.run());
        QCOMPARE(runner.finishedResults(), QList{BaseCommand::ConnectionError});
    }
    for (const QString &pass : {password, QStringLiteral("wrong-Zq7")}) {
        CommandRunner runner(new DownloadUrlCommand(
            9, QStringLiteral("ftp://alice:%1@127.0.0.1:%2/pub/dir/file.bin").arg(pass).arg(ftp.port()),
            target));
        QVERIFY(runner.run());
    }
    const QString text = capture.text();
    QVERIFY2(text.contains(QLatin1String("alice")), "the debug output was not captured");
    QVERIFY(!text.contains(QLatin1String("Zq7")));
    QVERIFY(!text.contains(QString::fromLatin1(QByteArray("alice:" + password.toLatin1()).toBase64())));
}

void TestDownloadUrlCommand::schedulerAnnouncesAndClearsThePendingMark()
{
    Settings *settings = Settings::getInstance();
    settings->setSyncType(Settings::ManualSync);
    settings->setStreamsCount(1);
    const QString failing = tempDir.filePath(QStringLiteral("failing.bin"));
    writeFile(target, "");
    writeFile(failing, "");
    settings->addDownloadPath(target);
    settings->addDownloadPath(failing);

    MainNetworkThread scheduler;
    CrossThreadSpy downloaded(&scheduler, &MainNetworkThread::urlDownloaded);
    CrossThreadSpy emptied(&scheduler, &MainNetworkThread::queueEmpty);
    connect(&scheduler, &MainNetworkThread::refreshProgress, this, [](CommandInfo *info) { delete info; });
    scheduler.moveToThread(&scheduler);
    scheduler.start();

    QMetaObject::invokeMethod(&scheduler, "downloadUrl", Q_ARG(QString, QStringLiteral("ftp://127.0.0.1:%1/top.bin").arg(ftp.port())),
                              Q_ARG(QString, target));
    QMetaObject::invokeMethod(&scheduler, "downloadUrl",
                              Q_ARG(QString, QStringLiteral("ftp://127.0.0.1:%1/none.bin").arg(ftp.port())),
                              Q_ARG(QString, failing));
    QTRY_COMPARE(scheduler.getQueuedCommandIds().size(), 2);
    QMetaObject::invokeMethod(&scheduler, "startManualSync");
    QTRY_COMPARE_WITH_TIMEOUT(emptied.size(), 1, 10000);
    QTRY_VERIFY(scheduler.getRunningCommandIds().isEmpty());

    QCOMPARE(downloaded.size(), 1);
    QCOMPARE(downloaded.first().first().toString(), target);
    QCOMPARE(readFile(target), QByteArray("at the root"));
    QVERIFY(settings->isPathDownloadable(target) == false);
    QVERIFY(settings->isPathDownloadable(failing));
    settings->removeDownloadPath(failing);
    scheduler.quit();
    scheduler.wait();
}

QTEST_GUILESS_MAIN(TestDownloadUrlCommand)
#include "tst_downloadurlcommand.moc"
