/*
 * Keeps the set of module names the desktop's Python can import, starting from a fixed list and
 * swapping in Python's own answer once it arrives. table() creates the shared object, whose
 * constructor copies standard_library() into m_names, so names() has an answer before gather() is
 * called. gather() starts python3 without blocking, and its result comes through QProcess signals,
 * which need a running event loop. finished() is emitted on success and on failure alike;
 * gathered() tells the two apart, and on failure the fixed list stays.
 */
#include "modes/module_names.h"

#include "log.h"

#include <QProcess>

namespace tarn {

namespace {

// Prints one name to a line: the modules built into the interpreter and the top-level ones found
// on sys.path, which includes the folders of PYTHONPATH. The set drops names found twice. Nothing
// but names may go to the output, as gather() takes each line that is not blank for a name.
constexpr char list_modules[] = R"(import pkgutil, sys
names = set(sys.builtin_module_names)
names.update(module.name for module in pkgutil.iter_modules())
print("\n".join(sorted(names)))
)";

} // namespace

ModuleNames::ModuleNames() : m_names(standard_library()) {}

ModuleNames &ModuleNames::table()
{
    // Built at the first call, so the object lives in that call's thread and its process signals
    // are handled there.
    static ModuleNames table;
    return table;
}

void ModuleNames::gather(const QString &module_dir)
{
    // m_python is never cleared, so one process is started in the life of the object. A later call
    // does nothing, even with another folder or after a failure.
    if (m_python)
        return;
    m_python = new QProcess(this);
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    const QString path = environment.value(QStringLiteral("PYTHONPATH"));
    // The module folder goes first and so is searched before the user's own entries: "/a" with
    // "/b:/c" gives "/a:/b:/c". An unset or empty variable is replaced outright, which avoids an
    // empty entry after the colon.
    environment.insert(QStringLiteral("PYTHONPATH"),
                       path.isEmpty() ? module_dir : module_dir + QLatin1Char(':') + path);
    m_python->setProcessEnvironment(environment);
    connect(m_python, qOverload<int, QProcess::ExitStatus>(&QProcess::finished), this,
            [this](int code, QProcess::ExitStatus status) {
                if (status == QProcess::NormalExit && code == 0) {
                    QSet<QString> names{QStringLiteral("sys"), QStringLiteral("builtins")};
                    const QByteArray output = m_python->readAllStandardOutput();
                    // Output "abc\nzlib\n" splits into "abc", "zlib" and an empty piece, which the
                    // test drops.
                    for (const QByteArray &line : output.split('\n'))
                        if (!line.trimmed().isEmpty())
                            names.insert(QString::fromUtf8(line.trimmed()));
                    m_names = names;
                    m_gathered = true;
                } else {
                    LOG_WARNING(QStringLiteral("Could not list the desktop Python's modules; "
                                               "using the standard library's names."));
                }
                emit finished();
            });
    connect(m_python, &QProcess::errorOccurred, this, [this](QProcess::ProcessError error) {
        // A process that never started gives no QProcess::finished, so finished() is emitted here.
        // Other errors are left alone: a crash is followed by QProcess::finished, and emitting
        // here too would announce the end twice.
        if (error == QProcess::FailedToStart) {
            LOG_WARNING(QStringLiteral("No Python 3 to list modules; using the standard "
                                       "library's names."));
            emit finished();
        }
    });
    m_python->start(QStringLiteral("python3"), {QStringLiteral("-c"), QString::fromLatin1(list_modules)});
}

QSet<QString> ModuleNames::standard_library()
{
    // Built at the first call; the copies returned share its data until one is changed.
    static const QSet<QString> names{
    "__future__", "_abc", "_aix_support", "_ast", "_asyncio", "_bisect", "_blake2",
    "_bootsubprocess", "_bz2", "_codecs", "_codecs_cn", "_codecs_hk", "_codecs_iso2022",
    "_codecs_jp", "_codecs_kr", "_codecs_tw", "_collections", "_collections_abc",
    "_compat_pickle", "_compression", "_contextvars", "_crypt", "_csv", "_ctypes", "_curses",
    "_curses_panel", "_datetime", "_dbm", "_decimal", "_elementtree", "_frozen_importlib",
    "_frozen_importlib_external", "_functools", "_gdbm", "_hashlib", "_heapq", "_imp", "_io",
    "_json", "_locale", "_lsprof", "_lzma", "_markupbase", "_md5", "_msi", "_multibytecodec",
    "_multiprocessing", "_opcode", "_operator", "_osx_support", "_overlapped", "_pickle",
    "_posixshmem", "_posixsubprocess", "_py_abc", "_pydecimal", "_pyio", "_queue", "_random",
    "_scproxy", "_sha1", "_sha256", "_sha3", "_sha512", "_signal", "_sitebuiltins", "_socket",
    "_sqlite3", "_sre", "_ssl", "_stat", "_statistics", "_string", "_strptime", "_struct",
    "_symtable", "_thread", "_threading_local", "_tkinter", "_tokenize", "_tracemalloc",
    "_typing", "_uuid", "_warnings", "_weakref", "_weakrefset", "_winapi", "_zoneinfo", "abc",
    "aifc", "antigravity", "argparse", "array", "ast", "asynchat", "asyncio", "asyncore",
    "atexit", "audioop", "base64", "bdb", "binascii", "bisect", "builtins", "bz2", "cProfile",
    "calendar", "cgi", "cgitb", "chunk", "cmath", "cmd", "code", "codecs", "codeop",
    "collections", "colorsys", "compileall", "concurrent", "configparser", "contextlib",
    "contextvars", "copy", "copyreg", "crypt", "csv", "ctypes", "curses", "dataclasses",
    "datetime", "dbm", "decimal", "difflib", "dis", "distutils", "doctest", "email", "encodings",
    "ensurepip", "enum", "errno", "faulthandler", "fcntl", "filecmp", "fileinput", "fnmatch",
    "fractions", "ftplib", "functools", "gc", "genericpath", "getopt", "getpass", "gettext",
    "glob", "graphlib", "grp", "gzip", "hashlib", "heapq", "hmac", "html", "http", "idlelib",
    "imaplib", "imghdr", "imp", "importlib", "inspect", "io", "ipaddress", "itertools", "json",
    "keyword", "lib2to3", "linecache", "locale", "logging", "lzma", "mailbox", "mailcap",
    "marshal", "math", "mimetypes", "mmap", "modulefinder", "msilib", "msvcrt",
    "multiprocessing", "netrc", "nis", "nntplib", "nt", "ntpath", "nturl2path", "numbers",
    "opcode", "operator", "optparse", "os", "ossaudiodev", "pathlib", "pdb", "pickle",
    "pickletools", "pipes", "pkgutil", "platform", "plistlib", "poplib", "posix", "posixpath",
    "pprint", "profile", "pstats", "pty", "pwd", "py_compile", "pyclbr", "pydoc", "pydoc_data",
    "pyexpat", "queue", "quopri", "random", "re", "readline", "reprlib", "resource",
    "rlcompleter", "runpy", "sched", "secrets", "select", "selectors", "shelve", "shlex",
    "shutil", "signal", "site", "smtpd", "smtplib", "sndhdr", "socket", "socketserver", "spwd",
    "sqlite3", "sre_compile", "sre_constants", "sre_parse", "ssl", "stat", "statistics",
    "string", "stringprep", "struct", "subprocess", "sunau", "symtable", "sys", "sysconfig",
    "syslog", "tabnanny", "tarfile", "telnetlib", "tempfile", "termios", "textwrap", "this",
    "threading", "time", "timeit", "tkinter", "token", "tokenize", "tomllib", "trace",
    "traceback", "tracemalloc", "tty", "turtle", "turtledemo", "types", "typing", "unicodedata",
    "unittest", "urllib", "uu", "uuid", "venv", "warnings", "wave", "weakref", "webbrowser",
    "winreg", "winsound", "wsgiref", "xdrlib", "xml", "xmlrpc", "zipapp", "zipfile", "zipimport",
    "zlib", "zoneinfo",
    };
    return names;
}

} // namespace tarn
