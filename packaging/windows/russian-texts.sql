UPDATE `Shortcut` SET `Name` = 'Dravolin|Толвани Прайс-лист', `Description` = 'Прайс-лист ветеринарных товаров Толвани и заказы' WHERE `Shortcut` = 'StartMenuShortcut'
UPDATE `LaunchCondition` SET `Description` = 'Уже установлена более новая версия Dravolin.' WHERE `Condition` = 'NOT WIX_DOWNGRADE_DETECTED'
