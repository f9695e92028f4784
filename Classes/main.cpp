#include "Log.h"

int main()
{
    CCLog("Skarvel starting");
    return 0;
}
