#pragma once

#include <QString>
#include <QStringList>

/// A body's exposure and quality settings as the screens show them: the label of each
/// current value ("—" until the body reports one) and the labels it allows now.
struct CameraSettingLabels {
    /// "—": no value reported yet.
    static inline const QString kNoValue = QStringLiteral("\u2014");

    QString aperture = kNoValue;
    QString shutterSpeed = kNoValue;
    QString iso = kNoValue;
    QString whiteBalance = kNoValue;
    QString imageQuality = kNoValue;
    QStringList apertureOptions;
    QStringList shutterSpeedOptions;
    QStringList isoOptions;
    QStringList whiteBalanceOptions;
    QStringList imageQualityOptions;
};
