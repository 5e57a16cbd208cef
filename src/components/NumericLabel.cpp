/*
 * Sets a label's stored integer and its decimal text together.
 */
#include "components/NumericLabel.h"

namespace vantile {

void TLabelNum::ShowNumber(int number) {
    number_ = number;
    setText(QString::number(number));
}

} // namespace vantile
