/*
 * Each function returns one report template as JSON text for the renderer: a page, and bands with
 * a type, a height, an optional dataset and objects carrying a position, a text and optional
 * format, alignment, size or colour. Most samples are cut down to a single problem that their name
 * states, such as an unknown band type, a band given twice, a data band without a dataset, a
 * position that is not a number, or margins that leave no room. listing is the one complete
 * layout, with master and detail bands.
 */
#include "reportsamples.h"

namespace samples {

QByteArray missingNames()
{
    // One text holds every kind of reference: a known field, a field that does not exist, an
    // unknown dataset and two bare names, so that a single render shows how each kind is printed.
    return QByteArray(R"({"bands":[{"type":"reportTitle","height":10,"objects":[
            {"name":"a","text":"[owner.\"姓名\"]|[owner.\"无此字段\"]|[nobody.\"x\"]|[unset]|[set]"}]}]})");
}

QByteArray tallBand()
{
    // The page is 50 high with margins of 5 and 5, which leaves 40 for bands. The detail band
    // alone is 80 high, so it cannot fit on any page.
    return QByteArray(R"({"page":{"height":50,"margins":{"top":5,"bottom":5}},"bands":[
            {"type":"reportTitle","height":10},{"type":"detailData","dataset":"d","height":80}]})");
}

QByteArray unknownBand()
{
    return QByteArray(R"({"bands":[{"type":"groupHeader"}]})");
}

QByteArray bandTwice()
{
    return QByteArray(R"({"bands":[{"type":"reportTitle"},{"type":"reportTitle"}]})");
}

QByteArray dataBandWithoutDataset()
{
    return QByteArray(R"({"bands":[{"type":"detailData"}]})");
}

QByteArray masterWithoutDetail()
{
    return QByteArray(R"({"bands":[{"type":"masterData","dataset":"a"}]})");
}

QByteArray positionNotNumber()
{
    return QByteArray(R"({"bands":[{"type":"reportTitle","objects":[{"left":"ten"}]}]})");
}

QByteArray unknownObject()
{
    return QByteArray(R"({"bands":[{"type":"reportTitle","objects":[{"type":"picture"}]}]})");
}

QByteArray marginsEatPage()
{
    // The page is 20 high with margins of 10 and 10, which leaves 20 − 10 − 10 = 0 for bands.
    return QByteArray(R"({"page":{"height":20,"margins":{"top":10,"bottom":10}},"bands":[]})");
}

QByteArray listing()
{
    // The body is 140 − 10 − 10 = 120. Taking away the page header (8) and page footer (12) leaves
    // 100. After the master band (10) and the detail header (6), 84 remain, which is room for four
    // detail rows of 20. Field references quote their Chinese field names inside brackets.
    return QByteArray(R"({
  "title": "清单",
  "page": { "width": 100, "height": 140, "margins": { "left": 5, "top": 10, "right": 5, "bottom": 10 } },
  "bands": [
    { "type": "pageHeader", "height": 8, "objects": [ { "name": "head", "left": 0, "top": 0, "width": 90, "height": 5, "text": "[who] 的清单" } ] },
    { "type": "masterData", "dataset": "owner", "height": 10,
      "objects": [ { "name": "owner", "left": 0, "top": 1, "width": 50, "height": 5, "text": "[owner.\"姓名\"]" } ] },
    { "type": "detailHeader", "height": 6, "objects": [ { "name": "caption", "left": 0, "top": 0, "width": 30, "height": 5, "text": "费用" } ] },
    { "type": "detailData", "dataset": "lines", "height": 20,
      "objects": [ { "name": "fee", "left": 0, "top": 0, "width": 30, "height": 5, "text": "[lines.\"费用\"]" },
                   { "name": "amount", "left": 40, "top": 0, "width": 30, "height": 5, "text": "[lines.\"金额\"]", "format": "%2.2f", "align": "right" },
                   { "name": "rule", "type": "line", "left": 0, "top": 19, "width": 90, "lineWidth": 0.5 } ] },
    { "type": "detailFooter", "height": 12, "objects": [ { "name": "sum", "left": 0, "top": 0, "width": 60, "height": 5, "text": "合计 [total] 元", "format": "%2.2n" } ] },
    { "type": "pageFooter", "height": 12, "objects": [ { "name": "foot", "left": 0, "top": 2, "width": 90, "height": 5, "text": "第 [page] 页", "size": 8, "color": "#808080" } ] }
  ]
})");
}

} // namespace samples
