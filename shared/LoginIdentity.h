#pragma once
// Who is logged in on this desk and for which practice: written by the login
// window (and the practice's name by the company window when it is saved),
// read by any window that shows or records it, cleared when the login window
// comes back. Windows share this object instead of the main window's fields.
#include <QString>

namespace velmo
{

struct LoginIdentity {
    QString I_YuanGongID; // the operator's number
    QString C_XingMing;   // the operator's name
    QString C_JueSe;      // the account's role as stored (access::roleFromText)
    // The practice's details (table 001), empty when none are stored.
    QString C_MingCheng, C_JianCheng, I_DianHua, I_ChuanZhen, C_Email, C_LianXiRen, C_QQ, C_DiZhi, C_JianJie;

    void clear() { *this = LoginIdentity(); }
};

// The one identity of this program.
inline LoginIdentity &loginIdentity()
{
    static LoginIdentity identity;
    return identity;
}

} // namespace velmo
