#pragma once
// Small report templates for the renderer tests (kept out of the test
// programs: moc cannot read raw string literals).
#include <QByteArray>

namespace samples {
// Header and footer on every page, 100 mm of body per page.
QByteArray missingNames();
QByteArray tallBand();
QByteArray unknownBand();
QByteArray bandTwice();
QByteArray dataBandWithoutDataset();
QByteArray masterWithoutDetail();
QByteArray positionNotNumber();
QByteArray unknownObject();
QByteArray marginsEatPage();
QByteArray listing();
} // namespace samples
