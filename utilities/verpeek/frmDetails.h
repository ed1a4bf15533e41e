// The viewer's "File Details" window: twenty captions and twenty value fields
// that frmMain fills from one file's version details; it holds no code of
// its own. Nothing here fails.
#pragma once

#include "shared/widgets/ZlForm.h"

#include <QLabel>

#include <array>

class frmDetails : public ZlForm {
    Q_OBJECT
public:
    explicit frmDetails(QWidget* parent = nullptr);

    std::array<QLabel*, 20> Label1{};
    std::array<QLabel*, 20> lblInfo{};

    // The captions in index order ("Language" ... "Special Build").
    static const std::array<const char*, 20>& Captions();
    // The 20 captions and value fields placed as the window lays them out,
    // children of parent, offset by left twips.
    static void MakeFields(QWidget* parent, int left, std::array<QLabel*, 20>& captions,
                           std::array<QLabel*, 20>& values);
};
