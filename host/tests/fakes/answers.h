/* What the fake Windows tools print for the queries of the probes, in one
   place for every suite: the Linux runs put the fake on PATH as cmd and
   powershell, the Wine runs put it where Windows keeps cmd.exe and
   powershell.exe. A test that needs another laptop sets the variable of a row
   instead of writing its own answer. */
#ifndef FENNICK_FAKE_ANSWERS_H
#define FENNICK_FAKE_ANSWERS_H

struct fake_answer {
  const char* program;  /* "cmd" (called with /C) or "powershell" (with -Command) */
  const char* command;  /* the one argument after the switch, exactly */
  const char* variable; /* the environment variable that describes another laptop */
  const char* fallback; /* its value when it is not set */
  /* Printed with every "%s" replaced by the variable's value. Without a "%s"
     the variable is a switch: the text is printed only when it is "1". */
  const char* text;
  /* NULL, or a variable that, set to "1", describes a laptop without the
     command's program: cmd then says so on standard error, as Windows'
     does, prints nothing on standard output and exits with 9009. */
  const char* gone;
};

static const struct fake_answer fake_answers[] = {
    {"cmd", "ipconfig /all", "FENNICK_FAKE_MAC", "00-1A-2B-3C-4D-5E",
     "\r\nWindows IP Configuration\r\n\r\n"
     "   Host Name . . . . . . . . . . . . : LAPTOP-01\r\n\r\n"
     "Wireless LAN adapter WLAN:\r\n\r\n"
     "   Description . . . . . . . . . . . : Intel(R) Wi-Fi 6 AX201 160MHz\r\n"
     "   Physical Address. . . . . . . . . : %s\r\n"
     "   DHCP Enabled. . . . . . . . . . . : Yes\r\n",
     NULL},
    /* wmic ends its lines in CR CR LF when its output goes to a pipe. It is
       off on new Windows 11 installations and gone after the 25H2 upgrade. */
    {"cmd", "wmic cpu get ProcessorId", "FENNICK_FAKE_CPUID", "BFEBFBFF00012345",
     "ProcessorId       \r\r\n%s  \r\r\n\r\r\n", "FENNICK_FAKE_NO_WMIC"},
    /* The same WMI property through PowerShell: the bare value. */
    {"powershell", "(Get-CimInstance -ClassName Win32_Processor | Select-Object -First 1).ProcessorId",
     "FENNICK_FAKE_CPUID", "BFEBFBFF00012345", "%s\r\n", NULL},
    {"powershell", "Get-WmiObject -Class Win32_Processor | Select-Object -First 1 -Property Name", "FENNICK_FAKE_CPU",
     "11th Gen Intel(R) Core(TM) i7-1165G7 @ 2.80GHz", "\r\nName\r\n----\r\n%s\r\n\r\n\r\n", NULL},
    {"powershell", "Get-NetAdapter | Where-Object { $_.InterfaceType -eq 71 }", "FENNICK_FAKE_WIFI", "1",
     "\r\nName  InterfaceDescription              ifIndex Status\r\n"
     "----  --------------------              ------- ------\r\n"
     "WLAN  Intel(R) Wi-Fi 6 AX201 160MHz          12 Up\r\n\r\n",
     NULL},
    {"powershell", "Get-Service -Name \"Safe Exam Browser Service\" -ErrorAction SilentlyContinue", "FENNICK_FAKE_SEB",
     "1",
     "\r\nStatus   Name               DisplayName\r\n"
     "------   ----               -----------\r\n"
     "Stopped  Safe Exam Brows... Safe Exam Browser Service\r\n\r\n",
     NULL},
};

#endif
