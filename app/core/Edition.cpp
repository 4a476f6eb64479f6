/*
 * Picks the texts by edition number: 2 has its own set, and every other number gets the free
 * edition's.
 */
#include "app/core/Edition.h"

EditionTexts editionTexts(int edition) {
    if (edition == 2)
        return {QStringLiteral("Velorin进销存 V3.7(专业测试版)"), QStringLiteral("商 品 信 息"),
                QStringLiteral("11/27/2009")};
    return {QStringLiteral("Velorin服装销售管理软件 V3.7(免费版)"), QStringLiteral("服 装 商 品"),
            QStringLiteral("12/01/2009")};
}

int currentEdition() { return PELLORA_EDITION; }
