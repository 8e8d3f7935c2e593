/*
 * Turns a connection string into a ConnectionSpec and back into what the driver and messages need.
 * parse picks the engine from the scheme: a SQLite file path, a PostgreSQL URI (with an optional
 * list of servers), or libpq's key=value form. Any key it does not map to a field is kept in
 * options as "key='value'" in libpq quoting, which hasOption and optionValue read back.
 * driverOptions adds defaults to those options for the driver, describe gives a text without the
 * password, and maskPassword removes the password from driver error texts.
 */
#include "data/connectionspec.h"

#include "data/programfolder.h"
#include "data/textutil.h"

#include <QDir>
#include <QFileInfo>
#include <QRegularExpression>
#include <QUrl>
#include <QUrlQuery>

#include <algorithm>

namespace {

// Splits "key=value key='value with blanks'" as libpq does.
bool splitKeywords(const QString &text, QList<QPair<QString, QString>> *pairs)
{
    // Walks the text once with i as the cursor. For example, "dbname=app user='a b'" yields
    // (dbname, app) and then (user, a b). On false, pairs may already hold the pairs read before
    // the fault.
    qsizetype i = 0;
    const qsizetype n = text.size();
    while (i < n) {
        while (i < n && text.at(i).isSpace())
            ++i;
        if (i >= n)
            break;
        // The key is whatever precedes the next '=', trimmed; blanks inside it are not rejected.
        qsizetype eq = text.indexOf(QLatin1Char('='), i);
        if (eq < 0)
            return false;
        const QString key = text.mid(i, eq - i).trimmed();
        i = eq + 1;
        while (i < n && text.at(i).isSpace())
            ++i;
        QString value;
        // Quoted value: a backslash takes the next character literally, so \' puts a quote into
        // the value and does not end it.
        if (i < n && text.at(i) == QLatin1Char('\'')) {
            ++i;
            bool closed = false;
            while (i < n) {
                const QChar c = text.at(i);
                // A backslash that is the last character has nothing to escape and is kept as is;
                // the quote is then unclosed.
                if (c == QLatin1Char('\\') && i + 1 < n) {
                    value += text.at(i + 1);
                    i += 2;
                } else if (c == QLatin1Char('\'')) {
                    ++i;
                    closed = true;
                    break;
                } else {
                    value += c;
                    ++i;
                }
            }
            // A quote that never closes, as in "user='a", makes the whole string fail.
            if (!closed)
                return false;
        } else {
            // Unquoted value: ends at the first blank; a backslash keeps the next character, even
            // a blank.
            while (i < n && !text.at(i).isSpace()) {
                if (text.at(i) == QLatin1Char('\\') && i + 1 < n)
                    ++i;
                value += text.at(i);
                ++i;
            }
        }
        // Checked only after the value is read, so "=x" fails here and not at the '='.
        if (key.isEmpty())
            return false;
        pairs->append({key, value});
    }
    return true;
}

// A value as libpq reads it inside single quotes.
QString libpqQuoted(const QString &value)
{
    QString quoted = value;
    // Backslashes are doubled before quotes are escaped, so the backslashes added for quotes are
    // not doubled again: it's becomes 'it\'s'.
    quoted.replace(QLatin1String("\\"), QLatin1String("\\\\"));
    quoted.replace(QLatin1String("'"), QLatin1String("\\'"));
    return QLatin1Char('\'') + quoted + QLatin1Char('\'');
}

// The value as given, from libpqQuoted's form.
QString libpqUnquoted(const QString &quoted)
{
    QString value;
    // Assumes the first and last characters are the enclosing quotes. For example, 'it\'s' gives
    // it's.
    const QString inner = quoted.mid(1, quoted.size() - 2);
    for (qsizetype i = 0; i < inner.size(); ++i) {
        if (inner.at(i) == QLatin1Char('\\') && i + 1 < inner.size())
            ++i;
        value += inner.at(i);
    }
    return value;
}

void applyKeyword(ConnectionSpec &spec, const QString &key, const QString &value)
{
    // Keys match in any case. host and hostaddr share one field, so the later one wins.
    const QString k = key.toLower();
    if (k == QLatin1String("host") || k == QLatin1String("hostaddr"))
        spec.host = value;
    else if (k == QLatin1String("port")) {
        // ports keeps the text; port holds a number only when that text is a single integer:
        // "5432" gives 5432, and "5432,5433" gives -1.
        spec.ports = value.trimmed();
        bool single = false;
        const int number = spec.ports.toInt(&single);
        spec.port = single ? number : -1;
    } else if (k == QLatin1String("dbname"))
        spec.database = value;
    else if (k == QLatin1String("user"))
        spec.user = value;
    else if (k == QLatin1String("password"))
        spec.password = value;
    else
        spec.options << key + QLatin1Char('=') + libpqQuoted(value);
}

// A URI whose authority lists servers ("user:pw@a:5432,b:5433"), which
// QUrl does not take: the list is read here and replaced by one host name
// so that QUrl reads the rest. Returns false on a malformed list.
bool takeUriHostList(QString *uri, QStringList *hosts, QStringList *ports)
{
    // start is the first character after "//". The authority ends at the first '/', '?' or '#'.
    const qsizetype start = uri->indexOf(QLatin1String("//")) + 2;
    qsizetype end = start;
    while (end < uri->size() && uri->at(end) != QLatin1Char('/') && uri->at(end) != QLatin1Char('?') &&
           uri->at(end) != QLatin1Char('#'))
        ++end;
    const QString authority = uri->mid(start, end - start);
    // With no '@', at is -1 and the whole authority is the host list; otherwise the user info
    // before the last '@' is left alone.
    const qsizetype at = authority.lastIndexOf(QLatin1Char('@'));
    const QString list = authority.mid(at + 1);
    // A single server is left for QUrl to read, with hosts left empty.
    if (!list.contains(QLatin1Char(',')))
        return true;
    for (const QString &item : list.split(QLatin1Char(','))) {
        QString host = item;
        QString port;
        // A bracketed address such as [::1]:5433 gives host ::1 and port 5433. Text after ']' must
        // be empty or start with ':'.
        if (item.startsWith(QLatin1Char('['))) {
            const qsizetype close = item.indexOf(QLatin1Char(']'));
            if (close < 0)
                return false;
            host = item.mid(1, close - 1);
            const QString after = item.mid(close + 1);
            if (!after.isEmpty() && !after.startsWith(QLatin1Char(':')))
                return false;
            port = after.mid(1);
        } else if (const qsizetype colon = item.indexOf(QLatin1Char(':')); colon >= 0) {
            host = item.left(colon);
            port = item.mid(colon + 1);
        }
        // An empty port is valid and means the default. Any other port must parse as an integer
        // from 0 to 65535; parse later rejects 0.
        bool number = port.isEmpty();
        if (!port.isEmpty())
            port.toInt(&number);
        if (!number || port.toInt() < 0 || port.toInt() > 65535)
            return false;
        // Hosts are percent-decoded. A decoded comma or blank would break the joined host list, so
        // it fails.
        host = QUrl::fromPercentEncoding(host.toUtf8());
        if (host.contains(QLatin1Char(',')) || host.contains(QLatin1Char(' ')))
            return false;
        hosts->append(host);
        ports->append(port);
    }
    uri->replace(start + at + 1, list.size(), QStringLiteral("localhost"));
    return true;
}

} // namespace

// On failure, returns a spec whose engine is None and writes the message to error when one is
// given. Callers test the engine, not the message.
ConnectionSpec ConnectionSpec::parse(const QString &raw, const QString &programFolder, QString *error)
{
    ConnectionSpec spec;
    const QString text = textutil::trim(raw);
    auto fail = [&](const QString &message) {
        if (error)
            *error = message;
        return ConnectionSpec();
    };
    if (text.isEmpty())
        return fail(QStringLiteral("没有连接字符串:id.ini 中 [服务器地址] 的 \"地址\" 为空或不存在"));

    // The scheme counts only when the colon is not the first character. Its case is ignored.
    const qsizetype colon = text.indexOf(QLatin1Char(':'));
    const QString scheme = colon > 0 ? text.left(colon).toLower() : QString();
    if (scheme == QLatin1String("sqlite")) {
        QString file = text.mid(colon + 1);
        if (file.startsWith(QLatin1String("//")))
            file = file.mid(2);
        file = file.trimmed();
        if (file.isEmpty())
            return fail(QStringLiteral("SQLite 连接字符串缺少数据库文件名"));
        if (QFileInfo(file).isRelative())
            file = QDir(programFolder).filePath(file);
        spec.engine = Engine::Sqlite;
        spec.database = QDir::cleanPath(file);
        return spec;
    }
    if (scheme == QLatin1String("postgresql") || scheme == QLatin1String("postgres")) {
        spec.engine = Engine::Postgres;
        const QString rest = text.mid(colon + 1);
        if (rest.startsWith(QLatin1String("//"))) {
            QString single = text;
            QStringList hosts, ports;
            if (!takeUriHostList(&single, &hosts, &ports))
                return fail(QStringLiteral("PostgreSQL 连接地址格式不正确:服务器列表应为 主机:端口,主机:端口"));
            const QUrl url(single, QUrl::StrictMode);
            if (!url.isValid())
                return fail(QStringLiteral("PostgreSQL 连接地址格式不正确"));
            if (hosts.isEmpty()) {
                spec.host = url.host();
                // url.port returns -1 when no port is given; ports text is set only for a positive
                // port.
                spec.port = url.port(-1);
                if (spec.port > 0)
                    spec.ports = QString::number(spec.port);
            } else {
                spec.host = hosts.join(QLatin1Char(','));
                // libpq takes one port for all hosts or one per host (empty:
                // the default port).
                const bool noPorts =
                    std::all_of(ports.cbegin(), ports.cend(), [](const QString &p) { return p.isEmpty(); });
                // Ports are joined position by position, empty ones included: hosts a:5432,b give
                // "5432,". Only a list that is empty everywhere becomes no ports at all.
                spec.ports = noPorts ? QString() : ports.join(QLatin1Char(','));
            }
            spec.user = url.userName(QUrl::FullyDecoded);
            spec.password = url.password(QUrl::FullyDecoded);
            // The path "/db" gives the database name "db".
            spec.database = url.path(QUrl::FullyDecoded).mid(1);
            const QUrlQuery query(url);
            // Query items are applied after the authority, so ?host=… or ?dbname=… replaces what
            // the URI gave.
            for (const auto &item : query.queryItems(QUrl::FullyDecoded))
                applyKeyword(spec, item.first, item.second);
        } else {
            QList<QPair<QString, QString>> pairs;
            if (!splitKeywords(rest, &pairs))
                return fail(QStringLiteral("PostgreSQL 连接字符串格式不正确:应为 key=value 的形式"));
            for (const auto &pair : pairs)
                applyKeyword(spec, pair.first, pair.second);
        }
        // The driver reads ";" as the separator of its options.
        for (const QString &option : std::as_const(spec.options))
            if (option.contains(QLatin1Char(';')))
                return fail(QStringLiteral("PostgreSQL 连接字符串中 %1 的值不能含有分号")
                                .arg(option.section(QLatin1Char('='), 0, 0)));
        if (spec.database.isEmpty())
            return fail(QStringLiteral("PostgreSQL 连接字符串缺少数据库名 (dbname)"));
        // libpq wants one port for all servers or one for each.
        const qsizetype hostCount = spec.host.isEmpty() ? 1 : spec.host.count(QLatin1Char(',')) + 1;
        const qsizetype portCount = spec.ports.isEmpty() ? 1 : spec.ports.count(QLatin1Char(',')) + 1;
        if (portCount > 1 && portCount != hostCount)
            return fail(QStringLiteral("PostgreSQL 连接字符串中端口 (port) 的个数与主机 (host) 的个数不一致:"
                                       "应给一个端口,或每台主机各一个"));
        // Splitting empty ports gives one empty item, which passes. Each non-empty port must be 1
        // to 65535.
        for (const QString &port : spec.ports.split(QLatin1Char(','))) {
            bool number = port.isEmpty();
            const int value = port.toInt(&number);
            if (!port.isEmpty() && (!number || value <= 0 || value > 65535))
                return fail(QStringLiteral("PostgreSQL 连接字符串中的端口“%1”不是端口号").arg(port));
        }
        return spec;
    }
    return fail(unknownEngineMessage());
}

QString ConnectionSpec::describe() const
{
    if (engine == Engine::Sqlite)
        return QStringLiteral("SQLite 数据库 %1").arg(database);
    if (engine == Engine::Postgres)
        return QStringLiteral("PostgreSQL 数据库 %1 (主机 %2, 端口 %3, 用户 %4)")
            .arg(database, host.isEmpty() ? QStringLiteral("本机") : host,
                 !ports.isEmpty() ? ports : QStringLiteral("默认"), user);
    return QStringLiteral("未知数据库");
}

bool ConnectionSpec::listsServers() const
{
    // True when either the host list or the port list has more than one entry.
    return host.contains(QLatin1Char(',')) || ports.contains(QLatin1Char(','));
}

bool ConnectionSpec::hasOption(const QString &key) const
{
    // Options are stored as "key=…", so a case-insensitive prefix "key=" finds a key without also
    // matching longer keys that begin with it.
    const QString prefix = key + QLatin1Char('=');
    for (const QString &option : options)
        if (option.startsWith(prefix, Qt::CaseInsensitive))
            return true;
    return false;
}

QString ConnectionSpec::optionValue(const QString &key) const
{
    const QString prefix = key + QLatin1Char('=');
    // Returns the first matching option, unquoted. An absent key gives an empty string.
    for (const QString &option : options)
        if (option.startsWith(prefix, Qt::CaseInsensitive))
            return libpqUnquoted(option.mid(prefix.size()));
    return QString();
}

int ConnectionSpec::statementLimitMs() const
{
    // "-c statement_timeout=300s" or "--statement_timeout=5min"; a number
    // alone is milliseconds, as for the server.
    static const QRegularExpression named(QStringLiteral("statement_timeout\\s*=\\s*(\\d+)\\s*(ms|s|min|h|d)?\\b"),
                                          QRegularExpression::CaseInsensitiveOption);
    // Example: options "-c statement_timeout=5min" gives 5 × 60000 = 300000 ms. "=300" alone gives
    // 300 ms. With no match, the default applies.
    const QRegularExpressionMatch match = named.match(optionValue(QStringLiteral("options")));
    if (!match.hasMatch())
        return DefaultStatementLimitMs;
    const QString unit = match.captured(2).toLower();
    const qint64 factor = unit == QLatin1String("s")     ? 1000
                          : unit == QLatin1String("min") ? 60000
                          : unit == QLatin1String("h")   ? 3600000
                          : unit == QLatin1String("d")   ? 86400000
                                                         : 1;
    // Large values, such as several days in ms, are capped at the largest int rather than
    // wrapping.
    return int(std::min<qint64>(match.captured(1).toLongLong() * factor, std::numeric_limits<int>::max()));
}

QStringList ConnectionSpec::driverOptions() const
{
    QStringList all = options;
    // A list of ports goes to libpq as its port option, because the driver's setPort takes one
    // number and the spec's port is -1 for a list.
    if (ports.contains(QLatin1Char(',')))
        all << QStringLiteral("port=") + libpqQuoted(ports);
    // Of a primary and its standby only the writable one takes charges: a
    // desk never settles on the standby while the primary is away.
    if (listsServers() && !hasOption(QStringLiteral("target_session_attrs")))
        all << QStringLiteral("target_session_attrs=read-write");
    // Each default is added only when the string did not set that key itself.
    if (!hasOption(QStringLiteral("connect_timeout")))
        all << QStringLiteral("connect_timeout=%1").arg(DefaultConnectTimeout);
    if (!hasOption(QStringLiteral("keepalives"))) {
        all << QStringLiteral("keepalives=1");
        if (!hasOption(QStringLiteral("keepalives_idle")))
            all << QStringLiteral("keepalives_idle=%1").arg(DefaultKeepalivesIdle);
        if (!hasOption(QStringLiteral("keepalives_interval")))
            all << QStringLiteral("keepalives_interval=%1").arg(DefaultKeepalivesInterval);
        if (!hasOption(QStringLiteral("keepalives_count")))
            all << QStringLiteral("keepalives_count=%1").arg(DefaultKeepalivesCount);
    }
    if (!hasOption(QStringLiteral("tcp_user_timeout")))
        all << QStringLiteral("tcp_user_timeout=%1").arg(DefaultTcpUserTimeoutMs);
    // Server settings travel in libpq's "options" ("-c name=value ..."); a
    // setting named there stays, other settings there are kept. JIT is off:
    // compiling a plan costs 0.1-0.3 s before its first row, and the desk's
    // statements are short or stream their rows (a list of 20,000 owners
    // waited 330 ms for it).
    QStringList defaults;
    // The match is by substring: any mention of lock_timeout or jit in the given options keeps
    // that default out.
    const QString given = optionValue(QStringLiteral("options"));
    if (!given.contains(QLatin1String("lock_timeout"), Qt::CaseInsensitive))
        defaults << QStringLiteral("-c lock_timeout=%1s").arg(DefaultLockTimeout);
    if (!given.contains(QLatin1String("jit"), Qt::CaseInsensitive))
        defaults << QStringLiteral("-c jit=off");
    // Without an options key, the defaults form a new one. With one, every options entry is
    // rewritten as the given text followed by the defaults that are still missing.
    if (!hasOption(QStringLiteral("options"))) {
        all << QStringLiteral("options=") + libpqQuoted(defaults.join(QLatin1Char(' ')));
    } else if (!defaults.isEmpty()) {
        for (QString &option : all)
            if (option.startsWith(QLatin1String("options="), Qt::CaseInsensitive))
                option = QStringLiteral("options=") +
                         libpqQuoted(given + QLatin1Char(' ') + defaults.join(QLatin1Char(' ')));
    }
    return all;
}

QString unknownEngineMessage()
{
    return QStringLiteral("连接字符串无法识别:应以 \"sqlite:\" 或 \"postgresql:\"(或 \"postgresql://\")开头");
}

QString maskPassword(const QString &message, const QString &password)
{
    // An empty password would match everywhere, so the message is returned unchanged.
    if (password.isEmpty())
        return message;
    QString masked = message;
    // Escaped so that characters in the password that have a meaning in patterns match literally.
    const QString value = QRegularExpression::escape(password);
    // As the value of a key, quoted or not, and inside a URI.
    const QRegularExpression asValue(QStringLiteral("(password\\s*=\\s*)(?:'%1'|%1)(?=\\s|;|&|$)").arg(value),
                                     QRegularExpression::CaseInsensitiveOption);
    // "password=s3cret host=x" becomes "password=*** host=x"; a quoted value loses its quotes
    // along with the password.
    masked.replace(asValue, QStringLiteral("\\1***"));
    const QRegularExpression inUri(QStringLiteral("(://[^:/@\\s]*:)%1@").arg(value));
    masked.replace(inUri, QStringLiteral("\\1***@"));
    // As a word of its own: never inside another word.
    const QRegularExpression asWord(QStringLiteral("(?<![\\w])%1(?![\\w])").arg(value),
                                    QRegularExpression::UseUnicodePropertiesOption);
    // Last, any remaining occurrence that stands as a word of its own is masked. The lookarounds
    // leave the password untouched where it is part of a longer word.
    masked.replace(asWord, QStringLiteral("***"));
    return masked;
}
