#include "fixtures.h"

#include "testdb.h"

#include "data/clock.h"
#include "data/data.h"
#include "data/dataset.h"

#include <vector>


namespace fixture {

namespace {
std::vector<std::function<void()>> &resetSteps()
{
    static std::vector<std::function<void()>> steps;
    return steps;
}
} // namespace

void addResetStep(std::function<void()> step)
{
    resetSteps().push_back(std::move(step));
}

void resetProcess()
{
    appclock::pin(QDateTime());
    shared = SharedState();
    for (const auto &step : resetSteps())
        step();
}

RowId addOwner(const QString &name, const QString &room, const QString &area, const QString &paidUntil)
{
    DataSet owners(kvddm->con1);
    owners.openForAppend(QStringLiteral("yonghu"));
    owners.append();
    owners.setText(QStringLiteral("姓名"), name);
    owners.setText(QStringLiteral("房号"), room);
    owners.setText(QStringLiteral("面积"), area);
    owners.setText(QStringLiteral("手机"), QStringLiteral("13800001111"));
    if (!paidUntil.isEmpty())
        owners.setText(QStringLiteral("截止日期"), paidUntil);
    owners.post();
    return RowId{owners.asInteger(QStringLiteral("id"))};
}

qint64 addVoucher(qint64 owner, const QString &chargedAt, const QString &amount, const QString &method,
                  const QString &operatorName)
{
    DataSet v(kvddm->con1);
    v.openForAppend(QStringLiteral("dlyndx"));
    v.append();
    v.setText(QStringLiteral("用户id"), QString::number(owner));
    v.post();
    const qint64 id = v.asInteger(QStringLiteral("id"));
    if (!chargedAt.isEmpty()) {
        v.edit();
        v.setText(QStringLiteral("状态"), QStringLiteral("1"));
        v.setText(QStringLiteral("收费日期"), chargedAt);
        v.setText(QStringLiteral("收费金额"), amount);
        v.setText(QStringLiteral("收费方式"), method);
        v.setText(QStringLiteral("收费人员"), operatorName);
        v.post();
    }
    return id;
}

void addLine(qint64 voucher, const QString &fee, const QString &price, const QString &amount, const QString &endDate)
{
    DataSet b(kvddm->con1);
    b.openForAppend(QStringLiteral("bill"));
    b.append();
    b.setText(QStringLiteral("单号"), QString::number(voucher));
    b.setText(QStringLiteral("费用"), fee);
    b.setText(QStringLiteral("单价"), price);
    b.setText(QStringLiteral("金额"), amount);
    if (!endDate.isEmpty())
        b.setText(QStringLiteral("截止日期"), endDate);
    b.post();
}

QString paidUntil(const QString &ownerId)
{
    DataSet owner(kvddm->con1);
    owner.open(QStringLiteral("select * from yonghu where id='") + ownerId + QStringLiteral("'"));
    return owner.asText(QStringLiteral("截止日期"));
}

int vouchers()
{
    return testdb::scalar(QStringLiteral("select count(*) from dlyndx")).toInt();
}

int lines()
{
    return testdb::scalar(QStringLiteral("select count(*) from bill")).toInt();
}

const printing::PageText *text(const printing::Page &page, const QString &band, const QString &object, int nth)
{
    int seen = -1;
    for (const printing::PageText &t : page.texts) {
        if (t.band != band || t.object != object)
            continue;
        if (++seen == nth)
            return &t;
    }
    return nullptr;
}

QStringList bandNames(const printing::Page &page)
{
    QStringList names;
    for (const printing::PlacedBand &b : page.bands)
        names << b.band;
    return names;
}

QStringList texts(const printing::Page &page)
{
    QStringList list;
    for (const printing::PageText &t : page.texts)
        list << t.text;
    return list;
}

} // namespace fixture
