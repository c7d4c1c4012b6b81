<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="en" sourcelanguage="zh_CN">
<context>
    <name>Documents</name>
    <message>
        <source>html</source>
        <comment>the folder of the bundled documents in this language</comment>
        <translation>html/en</translation>
    </message>
</context>
<context>
    <name>ListFiles</name>
    <message>
        <source>宝贝列表文件(*.txt)</source>
        <translation>Item list files (*.txt)</translation>
    </message>
    <message>
        <source>导出列表</source>
        <translation>Export list</translation>
    </message>
    <message>
        <source>提示</source>
        <translation>Note</translation>
    </message>
    <message>
        <source>宝贝列表已经成功导出！</source>
        <translation>The item list has been exported.</translation>
    </message>
    <message>
        <source>宝贝列表导出失败！</source>
        <translation>The item list could not be exported.</translation>
    </message>
    <message>
        <source>无法写入文件：%1</source>
        <translation>Cannot write the file: %1</translation>
    </message>
    <message>
        <source>导入列表</source>
        <translation>Import list</translation>
    </message>
</context>
<context>
    <name>NavItems</name>
    <message>
        <source>开始页面</source>
        <translation>Start</translation>
    </message>
    <message>
        <source>单个采集</source>
        <translation>Items</translation>
    </message>
    <message>
        <source>【单个模式】 就是指定采集一个点宝贝 输入该宝贝地址即可进行采集 可以添加多个</source>
        <translation>[Item mode] Collects the items you name: enter an item&apos;s address to add it. You can add several.</translation>
    </message>
    <message>
        <source>宝贝地址：</source>
        <translation>Item address:</translation>
    </message>
    <message>
        <source>列表采集</source>
        <translation>Category</translation>
    </message>
    <message>
        <source>【列表模式】 就是仅仅采集某个店铺的一个分类 输入分类的网页地址即可进行采集</source>
        <translation>[Category mode] Collects one category of a shop: enter the category page&apos;s address.</translation>
    </message>
    <message>
        <source>列表地址：</source>
        <translation>Category address:</translation>
    </message>
    <message>
        <source>店铺采集</source>
        <translation>Shop</translation>
    </message>
    <message>
        <source>【店铺模式】 就是采集整个店铺的所有宝贝 只需输入店铺的首页地址即可进行采集</source>
        <translation>[Shop mode] Collects every item of a shop: enter the shop&apos;s home page address.</translation>
    </message>
    <message>
        <source>店铺地址：</source>
        <translation>Shop address:</translation>
    </message>
    <message>
        <source>下载配置</source>
        <translation>Settings</translation>
    </message>
    <message>
        <source>可以对采集的一些信息进行设置</source>
        <translation>Settings for what is collected and how</translation>
    </message>
    <message>
        <source>使用帮助</source>
        <translation>Help</translation>
    </message>
    <message>
        <source>退出系统</source>
        <translation>Exit</translation>
    </message>
    <message>
        <source>请输入宝贝地址</source>
        <translation>Enter an item address</translation>
    </message>
    <message>
        <source>请输入列表地址</source>
        <translation>Enter a category address</translation>
    </message>
    <message>
        <source>请输入店铺地址</source>
        <translation>Enter a shop address</translation>
    </message>
</context>
<context>
    <name>PathRefusal</name>
    <message>
        <source>路径中含有无法识别的字节，请换一个名称：
%1</source>
        <translation>The path holds bytes that are no character; please choose another name:
%1</translation>
    </message>
    <message>
        <source>路径中含有无法保存的字符“%1”，请换一个名称：
%2</source>
        <translation>The path holds the character “%1”, which cannot be saved; please choose another name:
%2</translation>
    </message>
    <message>
        <source>提示</source>
        <translation>Note</translation>
    </message>
</context>
<context>
    <name>quorvane::CollectPage</name>
    <message>
        <source>商品地址：</source>
        <translation>Address:</translation>
    </message>
    <message>
        <source>添加到列表</source>
        <translation>Add to list</translation>
    </message>
    <message>
        <source>更改</source>
        <translation>Change</translation>
    </message>
    <message>
        <source>删除</source>
        <translation>Delete</translation>
    </message>
    <message>
        <source>清空</source>
        <translation>Clear</translation>
    </message>
    <message>
        <source>导入列表</source>
        <translation>Import list</translation>
    </message>
    <message>
        <source>导出列表</source>
        <translation>Export list</translation>
    </message>
    <message>
        <source>生成数据包</source>
        <translation>Make package</translation>
    </message>
    <message>
        <source>暂停</source>
        <translation>Pause</translation>
    </message>
    <message>
        <source>停止</source>
        <translation>Stop</translation>
    </message>
    <message>
        <source>取消读取</source>
        <translation>Stop reading</translation>
    </message>
    <message>
        <source>列表菜单</source>
        <translation>List menu</translation>
    </message>
    <message>
        <source>采集</source>
        <translation>Collect</translation>
    </message>
    <message>
        <source>保存路径：</source>
        <translation>Save to:</translation>
    </message>
    <message>
        <source>宝贝列表</source>
        <translation>Item list</translation>
    </message>
    <message>
        <source>复制完成！</source>
        <translation>Copy finished</translation>
    </message>
    <message>
        <source>查看采集结果</source>
        <translation>Show the results</translation>
    </message>
    <message>
        <source>宝贝数：</source>
        <translation>Items:</translation>
    </message>
    <message>
        <source>进度</source>
        <translation>Progress</translation>
    </message>
    <message>
        <source>操作记录</source>
        <translation>Activity log</translation>
    </message>
    <message>
        <source>保存路径</source>
        <translation>Save to</translation>
    </message>
    <message>
        <source>逗号分隔符文件(*.csv)</source>
        <translation>Comma-separated files (*.csv)</translation>
    </message>
    <message>
        <source>提示</source>
        <translation>Note</translation>
    </message>
    <message>
        <source>正在中止…</source>
        <translation>Stopping…</translation>
    </message>
    <message>
        <source>%1 个店铺：第 %2/%3 页</source>
        <translation>Shops: %1, page %2/%3</translation>
    </message>
    <message>
        <source>导出宝贝列表</source>
        <translation>Export item list</translation>
    </message>
    <message>
        <source>用浏览器打开</source>
        <translation>Open in browser</translation>
    </message>
    <message>
        <source>用表格程序打开</source>
        <translation>Open in spreadsheet</translation>
    </message>
    <message>
        <source>复制宝贝地址</source>
        <translation>Copy item address</translation>
    </message>
    <message>
        <source>复制宝贝名称</source>
        <translation>Copy item title</translation>
    </message>
    <message>
        <source>删除选中宝贝</source>
        <translation>Delete selected items</translation>
    </message>
    <message>
        <source>温馨提示：</source>
        <translation>Note</translation>
    </message>
    <message>
        <source>已经成功导入宝贝列表！</source>
        <translation>The item list has been imported.</translation>
    </message>
    <message>
        <source>文件中有 %1 行不是宝贝列表的行，没有导入。</source>
        <translation>%1 lines of the file are not item list lines and were not imported.</translation>
    </message>
    <message>
        <source>文件中没有宝贝列表的行，列表没有改变。</source>
        <translation>The file has no item list lines; the list is unchanged.</translation>
    </message>
    <message>
        <source>无法读取文件，列表没有改变。</source>
        <translation>Cannot read the file; the list is unchanged.</translation>
    </message>
    <message>
        <source>只能用浏览器打开 http: 或 https: 地址。</source>
        <translation>Only http: and https: addresses open in the browser.</translation>
    </message>
    <message>
        <source>宝贝列表无法写入表格文件！</source>
        <translation>The item list could not be written to a spreadsheet file.</translation>
    </message>
    <message>
        <source>继续</source>
        <translation>Resume</translation>
    </message>
    <message>
        <source>将分成 %1 个数据包，每个最多 %2 个宝贝</source>
        <translation>The list becomes %1 data packages of at most %2 items each</translation>
    </message>
    <message>
        <source>是否将已完成的宝贝生成数据包！</source>
        <translation>Make a package of the finished items?</translation>
    </message>
    <message>
        <source>点&lt; 是 &gt;---中止并将已完成的宝贝生成数据包！

点&lt; 否 &gt;---直接中止！

点&lt;取消&gt;---不中止返回继续处理！</source>
        <translation>&lt;Yes&gt;: stop and make a package of the finished items.

&lt;No&gt;: stop without a package.

&lt;Cancel&gt;: do not stop; go on collecting.</translation>
    </message>
    <message>
        <source>另一个采集正在此运行目录中进行（进程 %1），请等它结束后再生成数据包！</source>
        <translation>Another run is collecting in this run directory (process %1). Wait for it to end, then make the package.</translation>
    </message>
    <message>
        <source>另一个采集正在此运行目录中进行，请等它结束后再生成数据包！</source>
        <translation>Another run is collecting in this run directory. Wait for it to end, then make the package.</translation>
    </message>
    <message>
        <source>无法读取上次未完成的采集记录，文件保持原样。</source>
        <translation>The record of the last unfinished run cannot be read; the file is left as it is.</translation>
    </message>
    <message>
        <source>%1 个店铺：第 %2/%3 页，%4 页未能读取</source>
        <translation>Shops: %1, page %2/%3, %4 pages could not be read</translation>
    </message>
</context>
<context>
    <name>quorvane::CompletionWindow</name>
    <message>
        <source>复制完成！</source>
        <translation>Copy finished</translation>
    </message>
    <message>
        <source>点击查看为什么会失败！</source>
        <translation>Why did items fail?</translation>
    </message>
    <message>
        <source>复制已经完成：</source>
        <translation>Copy finished:</translation>
    </message>
</context>
<context>
    <name>quorvane::ConfigurePage</name>
    <message>
        <source>正在进行的采集仍按原来的数据包格式写完，新的格式从下一次采集开始使用。</source>
        <translation>The collection under way finishes in the package layout it began with; the new layout applies from the next collection.</translation>
    </message>
    <message>
        <source>下载描述图片</source>
        <translation>Download description pictures</translation>
    </message>
    <message>
        <source>只下载淘宝空间图片</source>
        <translation>Only from Taobao picture space</translation>
    </message>
    <message>
        <source>价格调整</source>
        <translation>Adjust prices</translation>
    </message>
    <message>
        <source>宝贝价格：</source>
        <translation>Price:</translation>
    </message>
    <message>
        <source>保留小数位</source>
        <translation>Decimal places</translation>
    </message>
    <message>
        <source>库存统一为</source>
        <translation>Set every stock to</translation>
    </message>
    <message>
        <source>宝贝库存：</source>
        <translation>Stock:</translation>
    </message>
    <message>
        <source>生成淘宝助理4.X数据</source>
        <translation>Assistant 4.X package</translation>
    </message>
    <message>
        <source>生成淘宝助理5.X数据</source>
        <translation>Assistant 5.X package</translation>
    </message>
    <message>
        <source>保存配置</source>
        <translation>Save settings</translation>
    </message>
    <message>
        <source>配置</source>
        <translation>Settings</translation>
    </message>
    <message>
        <source>宝贝采集设置</source>
        <translation>Collection settings</translation>
    </message>
    <message>
        <source>宝贝图片选项</source>
        <translation>Item pictures</translation>
    </message>
    <message>
        <source>描述图片下载失败处理方式：</source>
        <translation>If a description picture fails:</translation>
    </message>
    <message>
        <source>保持不变</source>
        <translation>Keep it</translation>
    </message>
    <message>
        <source>删除图片</source>
        <translation>Delete the picture</translation>
    </message>
    <message>
        <source>重新下载 仍失败删除</source>
        <translation>Retry, then delete</translation>
    </message>
    <message>
        <source>（只有“下载描述图片”选择时才有效）</source>
        <translation>(only with &quot;Download description pictures&quot;)</translation>
    </message>
    <message>
        <source>（建议选择带删除的选项）</source>
        <translation>(an option that deletes is advised)</translation>
    </message>
    <message>
        <source>宝贝信息选项</source>
        <translation>Item details</translation>
    </message>
    <message>
        <source>％ 保留小数位</source>
        <translation>%  Decimal places</translation>
    </message>
    <message>
        <source>替换设置</source>
        <translation>Replacements</translation>
    </message>
    <message>
        <source>替换一：</source>
        <translation>Replace 1:</translation>
    </message>
    <message>
        <source>替换二：</source>
        <translation>Replace 2:</translation>
    </message>
    <message>
        <source>替换三：</source>
        <translation>Replace 3:</translation>
    </message>
    <message>
        <source>说明： 替换只是简单的替换，比如QQ、手机号等
替换的对象是 宝贝标题跟宝贝描述信息里面的内容</source>
        <translation>Note: plain text replacement, e.g. for chat IDs or phone numbers.
It applies to item titles and descriptions.</translation>
    </message>
    <message>
        <source>生成选项</source>
        <translation>Package</translation>
    </message>
    <message>
        <source>宝贝价格</source>
        <translation>Price</translation>
    </message>
    <message>
        <source>宝贝库存</source>
        <translation>Stock</translation>
    </message>
    <message>
        <source>替换一</source>
        <translation>Replace 1</translation>
    </message>
    <message>
        <source>替换二</source>
        <translation>Replace 2</translation>
    </message>
    <message>
        <source>替换三</source>
        <translation>Replace 3</translation>
    </message>
    <message>
        <source>%1的查找内容</source>
        <translation>%1, find</translation>
    </message>
    <message>
        <source>%1的替换内容</source>
        <translation>%1, replace with</translation>
    </message>
    <message>
        <source>提示</source>
        <translation>Note</translation>
    </message>
    <message>
        <source>%1中的“%2”（U+%3）无法保存，请删除后再保存</source>
        <translation>&quot;%2&quot; (U+%3) in %1 cannot be saved. Please remove it, then save.</translation>
    </message>
    <message>
        <source>已经保存！</source>
        <translation>Saved.</translation>
    </message>
    <message>
        <source>文件已写入，但所在文件夹没有写到磁盘（%1），突然断电时可能丢失：%2</source>
        <translation>The file was written, but its folder was not flushed to disk (%1); a power cut may lose it: %2</translation>
    </message>
    <message>
        <source>请设置图片下载失败处理方式</source>
        <translation>Please choose what to do when a picture fails.</translation>
    </message>
    <message>
        <source>配置没有保存成功！</source>
        <translation>The settings were not saved.</translation>
    </message>
    <message>
        <source>无法写入文件：%1（%2）</source>
        <translation>Cannot write the file: %1 (%2)</translation>
    </message>
</context>
<context>
    <name>quorvane::CrawlGaps</name>
    <message>
        <source>分类 %1：%2 页中 %3 页未能读取</source>
        <translation>Category %1: %3 of %2 pages could not be read</translation>
    </message>
    <message>
        <source>店铺 %1：%2 页中 %3 页未能读取</source>
        <translation>Shop %1: %3 of %2 pages could not be read</translation>
    </message>
    <message>
        <source>分类 %1：声明 %2 个宝贝，找到 %3 个</source>
        <translation>Category %1: %2 items declared, %3 found</translation>
    </message>
    <message>
        <source>店铺 %1：声明 %2 个宝贝，找到 %3 个</source>
        <translation>Shop %1: %2 items declared, %3 found</translation>
    </message>
    <message>
        <source>未能读取的页</source>
        <translation>Pages not read</translation>
    </message>
    <message>
        <source>重新读取</source>
        <translation>Read again</translation>
    </message>
</context>
<context>
    <name>quorvane::ExitConfirmWindow</name>
    <message>
        <source>确 定</source>
        <translation>OK</translation>
    </message>
    <message>
        <source>取 消</source>
        <translation>Cancel</translation>
    </message>
    <message>
        <source>退出程序？</source>
        <translation>Exit?</translation>
    </message>
    <message>
        <source>提示图标</source>
        <translation>Question icon</translation>
    </message>
    <message>
        <source>你是否确定退出程序！</source>
        <translation>Do you really want to exit?</translation>
    </message>
</context>
<context>
    <name>quorvane::FailedItemsWindow</name>
    <message>
        <source>失败的宝贝</source>
        <translation>Failed items</translation>
    </message>
    <message>
        <source>警告：%1</source>
        <translation>Warning: %1</translation>
    </message>
    <message>
        <source>复制</source>
        <translation>Copy</translation>
    </message>
    <message>
        <source>导出列表</source>
        <translation>Export list</translation>
    </message>
    <message>
        <source>名称</source>
        <translation>Title</translation>
    </message>
    <message>
        <source>失败原因</source>
        <translation>Reason</translation>
    </message>
    <message>
        <source>为什么会失败？</source>
        <translation>Why do items fail?</translation>
    </message>
</context>
<context>
    <name>quorvane::HeaderStrip</name>
    <message>
        <source>说明</source>
        <translation>Description</translation>
    </message>
</context>
<context>
    <name>quorvane::HelpPage</name>
    <message>
        <source>帮助</source>
        <translation>Help</translation>
    </message>
    <message>
        <source>使用帮助</source>
        <translation>Help</translation>
    </message>
    <message>
        <source>帮助内容</source>
        <translation>Help contents</translation>
    </message>
</context>
<context>
    <name>quorvane::MainWindow</name>
    <message>
        <source>开始</source>
        <translation>Start</translation>
    </message>
    <message>
        <source>采集</source>
        <translation>Collect</translation>
    </message>
    <message>
        <source>配置</source>
        <translation>Settings</translation>
    </message>
    <message>
        <source>帮助</source>
        <translation>Help</translation>
    </message>
    <message>
        <source>页面</source>
        <translation>Pages</translation>
    </message>
    <message>
        <source>色调</source>
        <translation>Hue</translation>
    </message>
    <message>
        <source>饱和度</source>
        <translation>Saturation</translation>
    </message>
    <message>
        <source>亮度</source>
        <translation>Brightness</translation>
    </message>
</context>
<context>
    <name>quorvane::SingleInstance</name>
    <message>
        <source>提示</source>
        <translation>Note</translation>
    </message>
    <message>
        <source>Quorvane 已在运行，但无法切换到它的窗口</source>
        <translation>Quorvane is already running, but its window cannot be brought up.</translation>
    </message>
    <message>
        <source>运行目录：%1</source>
        <translation>Run folder: %1</translation>
    </message>
</context>
<context>
    <name>quorvane::SplashWindow</name>
    <message>
        <source>进度</source>
        <translation>Progress</translation>
    </message>
</context>
<context>
    <name>quorvane::StartPage</name>
    <message>
        <source>开始</source>
        <translation>Start</translation>
    </message>
    <message>
        <source>软件介绍</source>
        <translation>About</translation>
    </message>
    <message>
        <source>快速入门</source>
        <translation>Quick start</translation>
    </message>
    <message>
        <source>打开使用帮助</source>
        <translation>Open the help</translation>
    </message>
    <message>
        <source>1. 本工具可以批量复制淘宝网上任意店铺的宝贝：单个宝贝、店铺的一个分类或整个店铺，每秒可采集一到五个宝贝，并生成淘宝助理可以导入的数据包（CSV 文件和图片文件夹）。

2. 使用方法：在上方选择采集模式（单个采集、列表采集或店铺采集），在地址栏中输入宝贝、分类或店铺的网页地址，点击“添加到列表”，再点击“生成数据包”。

3. 使用条款：采集的宝贝仅供学习研究使用，不得侵犯他人的著作权、商标权等合法权益；使用本工具时请遵守淘宝网的各项规则，由此产生的后果由使用者自行承担。</source>
        <translation>1. This tool copies items of any Taobao shop in bulk: single items, one category of a shop or a whole shop, one to five items a second, into a package the seller assistant can import (a CSV file and a picture folder).

2. How to use it: choose a mode above (Items, Category or Shop), enter the address of an item, a category or a shop, press &quot;Add to list&quot;, then &quot;Make package&quot;.

3. Terms: the items collected are for study only and must not infringe anyone&apos;s copyright, trademarks or other rights; follow Taobao&apos;s rules when using this tool. You bear the consequences of your use.</translation>
    </message>
</context>
<context>
    <name>quorvane::Startup</name>
    <message>
        <source>正在连接服务器--</source>
        <translation>Connecting to the server…</translation>
    </message>
    <message>
        <source>正在加载预定信息--</source>
        <translation>Loading credentials…</translation>
    </message>
    <message>
        <source>提示</source>
        <translation>Note</translation>
    </message>
    <message>
        <source>工具开始页右侧有新信息！请注意查看！</source>
        <translation>There is news on the right of the start page. Please have a look.</translation>
    </message>
    <message>
        <source>无法读取上次保存的宝贝列表，文件保持原样；本次的宝贝列表不会自动保存。</source>
        <translation>The item list kept from last time cannot be read. The file is left as it is; this session&apos;s list is not kept.</translation>
    </message>
    <message>
        <source>请用 --run-dir 另选一个运行目录，程序现在退出。</source>
        <translation>Please choose another run directory with --run-dir; the program ends now.</translation>
    </message>
    <message>
        <source>宝贝列表文件正被另一个程序（进程 %1）使用，本次的宝贝列表不会自动保存。</source>
        <translation>The item list file is in use by another program (process %1); this session&apos;s list is not kept.</translation>
    </message>
    <message>
        <source>宝贝列表文件正被另一个程序使用，本次的宝贝列表不会自动保存。</source>
        <translation>The item list file is in use by another program; this session&apos;s list is not kept.</translation>
    </message>
    <message>
        <source>无法占用宝贝列表文件，本次的宝贝列表不会自动保存。</source>
        <translation>The item list file cannot be held; this session&apos;s list is not kept.</translation>
    </message>
</context>
<context>
    <name>quorvane::Tray</name>
    <message>
        <source>系统菜单</source>
        <translation>System menu</translation>
    </message>
    <message>
        <source>退出程序</source>
        <translation>Exit</translation>
    </message>
</context>
<context>
    <name>quorvane::ui::ItemListModel</name>
    <message>
        <source>名称</source>
        <translation>Title</translation>
    </message>
    <message>
        <source>价格</source>
        <translation>Price</translation>
    </message>
    <message>
        <source>宝贝地址</source>
        <translation>Item address</translation>
    </message>
</context>
<context>
    <name>quorvane::ui::NavBar</name>
    <message>
        <source>导航栏</source>
        <translation>Navigation bar</translation>
    </message>
</context>
<context>
    <name>quorvane::ui::RunLogView</name>
    <message>
        <source>操作记录</source>
        <translation>Activity log</translation>
    </message>
</context>
</TS>
