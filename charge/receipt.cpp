/*
 * Builds the printable receipt of a charge voucher. load() reads the voucher row, its bill lines
 * and its owner into three named datasets. layout() binds them to the report template as data1,
 * data2 and userdata and prepares the pages. ofVoucher() chains the two on a fresh Sources.
 */
#include "charge/receipt.h"

#include "data/connection.h"
#include "data/textutil.h"
#include "printing/report.h"

static void registerReceiptResources()
{
    // This is a free static function outside namespace receipt because Q_INIT_RESOURCE cannot be
    // used inside a namespace. It is passed to ReportTemplate::load.
    Q_INIT_RESOURCE(receipt);
}

namespace receipt {

QString templateFileName()
{
    return QStringLiteral("receipt.json");
}

Sources::Sources(Connection &connection, QObject *parent)
    : voucher(connection, parent), lines(connection, parent), owner(connection, parent)
{
    voucher.setObjectName(QStringLiteral("qrydlyndx"));
    lines.setObjectName(QStringLiteral("qrybill"));
    owner.setObjectName(QStringLiteral("qryyonghu"));
}

void load(Sources &sources, const QString &voucherId)
{
    sources.voucher.open(QStringLiteral("select * from dlyndx where id =") + textutil::quote(voucherId));
    sources.lines.open(QStringLiteral("select * from bill where 单号 =") + textutil::quote(voucherId));
    // The owner query takes its id from the voucher just opened, so the voucher must be read
    // first.
    sources.owner.open(QStringLiteral("select * from yonghu where id =") +
                       textutil::quote(sources.voucher.asText(QStringLiteral("用户id"))));
}

printing::PageModel layout(const DataSet &voucher, const DataSet &lines, const DataSet &owner)
{
    printing::Report report(printing::ReportTemplate::load(templateFileName(), registerReceiptResources));
    report.bind(QStringLiteral("data1"), &voucher);
    report.bind(QStringLiteral("data2"), &lines);
    report.bind(QStringLiteral("userdata"), &owner);
    printing::PageModel model = report.prepare();
    // A non-empty voucher id is appended to the title, e.g. id 1056 adds "-1056". An empty voucher
    // keeps the template's title.
    const QString id = voucher.isEmpty() ? QString() : voucher.textAt(0, voucher.fieldIndex(QStringLiteral("id")));
    if (!id.isEmpty())
        model.title += QLatin1Char('-') + id;
    return model;
}

printing::PageModel layout(const Sources &sources)
{
    return layout(sources.voucher, sources.lines, sources.owner);
}

printing::PageModel ofVoucher(Connection &connection, const QString &voucherId)
{
    // The datasets have no parent here and live only for this call.
    Sources sources(connection);
    load(sources, voucherId);
    return layout(sources);
}

} // namespace receipt
