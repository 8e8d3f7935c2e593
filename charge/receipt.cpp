#include "charge/receipt.h"

namespace receipt {
void printVoucher(QWidget *, const QString &)
{
    // The preview is not built yet: charging goes on without it.
}
} // namespace receipt
