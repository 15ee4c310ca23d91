<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="en" sourcelanguage="zh_TW">
<context>
    <name>TQtModernWindow</name>
    <message>
        <source>郵件閱讀器</source>
        <translation>mailreader</translation>
    </message>
    <message>
        <source>檔案(&amp;F)</source>
        <translation>&amp;File</translation>
    </message>
    <message>
        <source>帳號設定(&amp;A)…</source>
        <translation>&amp;Account Settings…</translation>
    </message>
    <message>
        <source>結束(&amp;Q)</source>
        <translation>&amp;Quit</translation>
    </message>
    <message>
        <source>檢視(&amp;V)</source>
        <translation>&amp;View</translation>
    </message>
    <message>
        <source>完整讀法</source>
        <translation>Full Reading</translation>
    </message>
    <message>
        <source>原始讀法</source>
        <translation>Original Reading</translation>
    </message>
    <message>
        <source>說明(&amp;H)</source>
        <translation>&amp;Help</translation>
    </message>
    <message>
        <source>關於(&amp;A)</source>
        <translation>&amp;About</translation>
    </message>
    <message>
        <source>連線</source>
        <translation>Connect</translation>
    </message>
    <message>
        <source>收信</source>
        <translation>Receive</translation>
    </message>
    <message>
        <source>查閱內容</source>
        <translation>View</translation>
    </message>
    <message>
        <source>儲存</source>
        <translation>Save</translation>
    </message>
    <message>
        <source>全部儲存</source>
        <translation>Save All</translation>
    </message>
    <message>
        <source>開啟</source>
        <translation>Open</translation>
    </message>
    <message>
        <source>停止</source>
        <translation>Stop</translation>
    </message>
    <message>
        <source>主旨</source>
        <translation>Subject</translation>
    </message>
    <message>
        <source>寄件者</source>
        <translation>From</translation>
    </message>
    <message>
        <source>收件者</source>
        <translation>To</translation>
    </message>
    <message>
        <source>副本</source>
        <translation>Cc</translation>
    </message>
    <message>
        <source>日期</source>
        <translation>Date</translation>
    </message>
    <message>
        <source>大小</source>
        <translation>Size</translation>
    </message>
    <message>
        <source>名稱</source>
        <translation>Name</translation>
    </message>
    <message>
        <source>郵件清單</source>
        <translation>Messages</translation>
    </message>
    <message>
        <source>信件內容</source>
        <translation>Message</translation>
    </message>
    <message>
        <source>附件</source>
        <translation>Attachments</translation>
    </message>
    <message>
        <source>工具列</source>
        <translation>Tool Bar</translation>
    </message>
    <message>
        <source>連線狀態</source>
        <translation>Connection State</translation>
    </message>
    <message>
        <source>正在連線到 %1…</source>
        <translation>Connecting to %1…</translation>
    </message>
    <message>
        <source>正在從 %1 收信…</source>
        <translation>Receiving from %1…</translation>
    </message>
    <message>
        <source>正在從 %1 取得信件…</source>
        <translation>Fetching the message from %1…</translation>
    </message>
    <message>
        <source>已連線到 %1</source>
        <translation>Connected to %1</translation>
    </message>
    <message>
        <source>尚未連線</source>
        <translation>Not connected</translation>
    </message>
    <message>
        <source>進度</source>
        <translation>Progress</translation>
    </message>
    <message>
        <source>選擇儲存附件的資料夾</source>
        <translation>Choose the folder to save the attachments in</translation>
    </message>
    <message>
        <source>閱讀一個 POP3 信箱裡的郵件。</source>
        <translation>Reads the mail waiting in one POP3 mailbox.</translation>
    </message>
    <message>
        <source>無法連線到 %1。</source>
        <translation>%1 cannot be reached.</translation>
    </message>
    <message>
        <source>%1 沒有及時回應。</source>
        <translation>%1 did not answer in time.</translation>
    </message>
    <message>
        <source>與 %1 的連線已中斷。</source>
        <translation>The connection to %1 ended.</translation>
    </message>
    <message>
        <source>無法與 %1 建立加密連線。</source>
        <translation>No encrypted connection to %1 could be made.</translation>
    </message>
    <message>
        <source>%1 拒絕了使用者名稱或密碼。</source>
        <translation>%1 refused the user name or the password.</translation>
    </message>
    <message>
        <source>%1 拒絕了指令。</source>
        <translation>%1 refused a command.</translation>
    </message>
    <message>
        <source>無法寫入檔案。</source>
        <translation>The file could not be written.</translation>
    </message>
    <message>
        <source>信件只能顯示一部分。</source>
        <translation>The message could be shown only in part.</translation>
    </message>
    <message>
        <source>與 %1 通訊時發生錯誤。</source>
        <translation>An error occurred with %1.</translation>
    </message>
    <message>
        <source>讀法將於下次啟動時生效。</source>
        <translation>The reading takes effect at the next start.</translation>
    </message>
</context>
</TS>
